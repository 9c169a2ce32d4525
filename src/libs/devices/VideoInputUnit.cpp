/*
 * Holds the default behaviour of a video input: it combines what several windows report into one
 * shown state, keeps the display zoom and scroll, and gives neutral answers for objectives,
 * drawing and white balance. ShownChanged is called only when the combined state changes, not for
 * every report.
 */
#include "libs/devices/VideoInputUnit.h"

CVideoInputUnit::CVideoInputUnit(QObject *parent)
    : QObject(parent)
{
}

CVideoInputUnit::~CVideoInputUnit() = default;

void CVideoInputUnit::SetShownBy(const QObject *window, bool shown)
{
    if (!window)
        return;
    const bool before = IsShown();
    // Connected only at the first report, or repeated reports would pile up connections; a
    // destroyed window thus drops its own entry.
    if (!m_windows.contains(window))
        connect(window, &QObject::destroyed, this, [this, window] { ForgetWindow(window); });
    m_windows.insert(window, shown);
    if (IsShown() != before)
        ShownChanged();
}

void CVideoInputUnit::ForgetWindow(const QObject *window)
{
    if (!m_windows.contains(window))
        return;
    // Removal can change the state either way: forgetting the only window, if hidden, turns it
    // back to shown.
    const bool before = IsShown();
    disconnect(window, &QObject::destroyed, this, nullptr);
    m_windows.remove(window);
    if (IsShown() != before)
        ShownChanged();
}

bool CVideoInputUnit::IsShown() const
{
    // With no window registered the camera counts as shown; otherwise one showing window is
    // enough.
    if (m_windows.isEmpty())
        return true;
    for (const bool shown : m_windows)
        if (shown)
            return true;
    return false;
}

QStringList CVideoInputUnit::GetVideoFormats() const
{
    const QSize size = GetFrameSize();
    return {QStringLiteral("%1 x %2, 24-bit colour").arg(size.width()).arg(size.height())};
}

void CVideoInputUnit::StopVideo(int option, CImageInfo *)
{
    // Stopping is a freeze grab, skipped when the video is not live.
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
