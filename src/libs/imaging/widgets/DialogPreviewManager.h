#pragma once

#include "libs/imaging/ImageInfo.h"
#include "platform/Trackable.h"
#include "platform/WindowHandle.h"

#include <QDialog>

#include <memory>

// A preview image handed to the view: the view copies it, so it only has to live during the send.
class CFilterPreviewImage : public CImageInfo, public platform::Trackable
{
public:
    CFilterPreviewImage() = default;
    explicit CFilterPreviewImage(const CImageInfo &image)
        : CImageInfo(image)
    {
    }
};

// Base of the filter dialogs with a live preview. The image view makes a small preview source (a
// block of the image beside the dialog, or a thumbnail of the whole image) when the dialog opens;
// after every change of a value the dialog filters a copy of that source with its current values
// (ApplyToPreviewImage) and hands the result to the view, which shows it in its preview window. The
// working image is never touched. The view is the parent widget when that is a message target,
// else the window given.
class CDialogPreviewManager : public QDialog
{
    Q_OBJECT
public:
    explicit CDialogPreviewManager(QWidget *parent, platform::WindowHandle view = {});
    ~CDialogPreviewManager() override;

    // Set: the preview is a scaled-down copy of the whole image; clear: the image area beside the
    // dialog at one image pixel per pixel.
    void SetThumbnail(bool thumbnail) { m_thumbnail = thumbnail; }
    bool IsThumbnail() const { return m_thumbnail; }
    platform::WindowHandle GetViewWindow() const { return m_view; }

    // Asks the view for a new preview source and shows it filtered; false when the view has none
    // (no image, or one too small for a preview).
    bool CreatePreviewImage();
    // Filters a copy of the preview source with the current values and shows it.
    void UpdatePreviewImage();
    // Closes the view's preview window.
    void ClosePreviewImage();
    // The unfiltered preview source and the last filtered preview; null before there is one.
    const CImageInfo *GetPreviewSource() const { return m_source.get(); }
    const CImageInfo *GetFilteredPreview() const { return m_filtered.get(); }

    void done(int result) override;

protected:
    // The dialog's own initialisation: called once when the dialog is first shown, before the preview
    // is made, so that values set between construction and the run show in the controls.
    virtual void OnInitDialog() {}
    // Applies the dialog's filter with its current values to the image.
    virtual void ApplyToPreviewImage(CImageInfo &image) = 0;
    // The name the dialog's position is kept under; empty keeps none.
    virtual QString PositionName() const { return {}; }

    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    // Saves the position once (at the close, or for a window that is only hidden, at its end; a
    // derived dialog's destructor calls it, since PositionName is its own).
    void savePosition();

private:
    QRect screenRect() const;

    platform::WindowHandle m_view;
    bool m_thumbnail = false;
    bool m_initialised = false;
    bool m_positionSaved = false;
    std::unique_ptr<CImageInfo> m_source;
    std::unique_ptr<CFilterPreviewImage> m_filtered;
};
