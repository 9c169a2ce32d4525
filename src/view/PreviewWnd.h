#pragma once

#include <QWidget>

class CImageInfo;

// The small borderless window beside a filter dialog that shows the preview image, stretched to the
// window, with a light grey frame.
class CPreviewWnd : public QWidget
{
    Q_OBJECT
public:
    explicit CPreviewWnd(QWidget *owner);

    // The image shown (not owned); null shows nothing.
    void SetImage(const CImageInfo *image) { m_image = image; }
    const CImageInfo *GetImage() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const CImageInfo *m_image = nullptr;
};
