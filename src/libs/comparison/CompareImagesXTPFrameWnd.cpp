/*
 * Keeps its own copies of the compared images and shows their titles, one per line, in a label.
 * AddImageToEnd and RemoveAllImages both end in refreshList, which rebuilds the whole text from
 * m_images, so the label and the list stay in step. The calibration source is held apart and does
 * not appear in the list.
 */
#include "libs/comparison/CompareImagesXTPFrameWnd.h"

#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

#include <new>

CCompareImagesXTPFrameWnd::CCompareImagesXTPFrameWnd(QWidget *parent)
    : QWidget(parent)
    , m_list(new QLabel(this))
{
    setObjectName(QStringLiteral("CCompareImagesXTPFrameWnd"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    m_list->setObjectName(QStringLiteral("ImageTitles"));
    m_list->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_list->setTextFormat(Qt::PlainText); // the images' titles as they stand
}

CCompareImagesXTPFrameWnd::~CCompareImagesXTPFrameWnd() = default;

void CCompareImagesXTPFrameWnd::SetCurrentCalibrationInfo(const CImageInfo &image)
{
    // Filled before it replaces m_calibration; pointers handed out earlier by
    // GetCurrentCalibrationInfo end with the old object.
    auto calibration = std::make_unique<CImageInfo>();
    calibration->CopyMetaData(image);
    m_calibration = std::move(calibration);
}

bool CCompareImagesXTPFrameWnd::AddImageToEnd(const CImageInfo &image)
{
    try {
        // When memory runs out here, m_images is unchanged and the label still matches it.
        m_images.push_back(std::make_unique<CImageInfo>(image));
    } catch (const std::bad_alloc &) {
        return false;
    }
    refreshList();
    return true;
}

void CCompareImagesXTPFrameWnd::RemoveAllImages()
{
    m_images.clear();
    refreshList();
}

const CImageInfo *CCompareImagesXTPFrameWnd::GetImage(int index) const
{
    return index >= 0 && index < GetImageCount() ? m_images[std::size_t(index)].get() : nullptr;
}

void CCompareImagesXTPFrameWnd::refreshList()
{
    QStringList titles;
    for (const auto &image : m_images)
        titles.append(image->GetTitle());
    m_list->setText(titles.join(QLatin1Char('\n')));
}
