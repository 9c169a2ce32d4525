#include "libs/devices/VideoInputUnit.h"

CVideoInputUnit::CVideoInputUnit(QObject *parent)
    : QObject(parent)
{
}

CVideoInputUnit::~CVideoInputUnit() = default;

QStringList CVideoInputUnit::GetVideoFormats() const
{
    const QSize size = GetFrameSize();
    return {QStringLiteral("%1 x %2, 24-bit colour").arg(size.width()).arg(size.height())};
}

void CVideoInputUnit::StopVideo(int option, CImageInfo *)
{
    if (IsLive())
        Grab(GrabFreeze, nullptr, option, 0);
}

int CVideoInputUnit::GetObjectiveIndex() const
{
    return 0;
}

int CVideoInputUnit::GetObjectiveCount() const
{
    return 0;
}

int CVideoInputUnit::SelectObjective(int)
{
    return 0;
}

QString CVideoInputUnit::GetObjectiveName(int) const
{
    return {};
}

void CVideoInputUnit::SetDisplayZoom(double zoom, int scrollX, int scrollY)
{
    m_zoom = zoom;
    m_scrollX = scrollX;
    m_scrollY = scrollY;
}

void CVideoInputUnit::GetDisplayZoom(double &zoom, int &scrollX, int &scrollY) const
{
    zoom = m_zoom;
    scrollX = m_scrollX;
    scrollY = m_scrollY;
}

void CVideoInputUnit::AdjustPoint(QPoint &) const
{
}

int CVideoInputUnit::IsDrawingImage() const
{
    return 0;
}

int CVideoInputUnit::IsDrawingBackground() const
{
    return 0;
}

void CVideoInputUnit::DescribeImage(CImageInfo &) const
{
}

int CVideoInputUnit::WhiteBalance(const QPoint &)
{
    return 0;
}

COLORREF CVideoInputUnit::GetWhiteBalanceValue(const QPoint &) const
{
    return 0;
}
