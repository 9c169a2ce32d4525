#pragma once

#include "libs/imaging/ImageInfo.h"
#include "libs/measures/BrevmoorDLL.h"
#include "libs/measures/Measure.h"

#include <QLocale>
#include <QPoint>

#include <initializer_list>

namespace measuretest {

inline const QString kMicrons = QStringLiteral("\u00B5m");

// An image of the size calibrated in `unit` with `pixelSize` units per pixel in x and pixels
// `xyRatio` times as high.
inline CImageInfo calibratedImage(int width, int height, const QString &unit, double pixelSize,
                                  double xyRatio = 1.0)
{
    CImageInfo image;
    image.InitImage(width, height, 0);
    image.SetUnit(unit);
    image.SetPixelSize(pixelSize);
    image.SetXYRatio(xyRatio);
    return image;
}

// Mouse events at zoom 1 and scroll 0, where client and image pixels agree.
inline void press(CMeasure &m, QPoint p) { m.DoLButtonDown(MouseLeftButton, p, nullptr, 1.0, 0, 0); }
inline void move(CMeasure &m, QPoint p, unsigned flags = MouseLeftButton) { m.DoMouseMove(flags, p, nullptr, 1.0, 0, 0); }
inline void release(CMeasure &m, QPoint p) { m.DoLButtonUp(0, p, nullptr, 1.0, 0, 0); }
inline int rightClick(CMeasure &m, QPoint p) { return m.DoRButtonDown(MouseRightButton, p, nullptr, 1.0, 0, 0); }

inline void drag(CMeasure &m, std::initializer_list<QPoint> path)
{
    const QPoint *first = path.begin();
    press(m, *first);
    for (const QPoint *p = first + 1; p != path.end(); ++p)
        move(m, *p);
    release(m, *(path.end() - 1));
}

inline void click(CMeasure &m, QPoint p)
{
    press(m, p);
    release(m, p);
}

// Report settings, locale and exporter as tests expect them; restored when the scope ends.
struct LibraryDefaults
{
    LibraryDefaults()
        : m_locale(QLocale())
    {
        QLocale::setDefault(QLocale::c());
        BrevmoorDLL_SetUnit(-1, 2);
    }
    ~LibraryDefaults()
    {
        BrevmoorDLL_SetUnit(-1, 2);
        QLocale::setDefault(m_locale);
    }
    QLocale m_locale;
};

} // namespace measuretest
