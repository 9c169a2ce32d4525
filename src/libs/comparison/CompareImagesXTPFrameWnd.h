#pragma once

#include "libs/imaging/ImageInfo.h"

#include <QWidget>

#include <memory>
#include <vector>

class QLabel;

// The comparison window: images side by side, measured in the calibration of the image in the main
// view. This stand-in keeps the images and the calibration source and lists the images' titles.
class CCompareImagesXTPFrameWnd : public QWidget
{
public:
    explicit CCompareImagesXTPFrameWnd(QWidget *parent = nullptr);
    ~CCompareImagesXTPFrameWnd() override;

    // The image whose calibration the window measures in: its calibration, texts and id are kept,
    // not its pixels (a copy of a 20 MP image's pixels would cost 60 MB for nothing).
    void SetCurrentCalibrationInfo(const CImageInfo &image);
    const CImageInfo *GetCurrentCalibrationInfo() const { return m_calibration.get(); }

    // Appends a copy of the image; false when the copy could not be made.
    bool AddImageToEnd(const CImageInfo &image);
    void RemoveAllImages();
    int GetImageCount() const { return int(m_images.size()); }
    // The image at index, or null.
    const CImageInfo *GetImage(int index) const;

private:
    void refreshList();

    std::unique_ptr<CImageInfo> m_calibration;
    std::vector<std::unique_ptr<CImageInfo>> m_images;
    QLabel *m_list = nullptr;
};
