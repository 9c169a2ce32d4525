#include "libs/annotations/AnnoRuler.h"
#include "platform/ProfileStore.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

TEST(AnnoRuler, RoundLengthNearAFifthOfTheImage)
{
    const CRulerProperties properties;
    const struct
    {
        double pixelWidth;
        double scale;
        int width;
        double length;
        int pixels;
    } cases[] = {
        {0.5, 1.0, 800, 50.0, 100},    // a fifth is 80 µm: 50
        {1.0, 1.0, 768, 100.0, 100},   // 153.6: 100
        {1.0, 2.0, 1000, 100.0, 200},  // 0.5 per pixel: 100 of 200 pixels
        {0.01, 1.0, 640, 1.0, 100},    // 1.28: 1
        {0.0, 1.0, 500, 100.0, 100},   // no calibration: pixels
    };
    for (const auto &c : cases) {
        const CAnnoRuler ruler({0, 0}, c.pixelWidth, c.pixelWidth, c.scale, c.width, 400, QStringLiteral("um"),
                               QString(), properties);
        EXPECT_DOUBLE_EQ(ruler.GetBarLength(), c.length) << c.width;
        EXPECT_EQ(ruler.GetBarPixels(), c.pixels) << c.width;
    }
}

TEST(AnnoRuler, BoundsFollowMovesAndZoom)
{
    CRulerProperties properties;
    properties.m_nFontSize = 20;
    properties.m_nThickness = 6;
    CAnnoRuler ruler({0, 0}, 1.0, 1.0, 1.0, 500, 400, QStringLiteral("mm"), QString(), properties);
    EXPECT_EQ(ruler.GetBoundsRect(0, 0, 1.0, 1), QRect(0, 0, 100, 28));
    ruler.Move(30, 40);
    EXPECT_EQ(ruler.GetBoundsRect(0, 0, 1.0, 1), QRect(30, 40, 100, 28));
    EXPECT_EQ(ruler.GetBoundsRect(10, 20, 2.0, 1), QRect(40, 40, 200, 56));
    EXPECT_EQ(ruler.GetText(), QStringLiteral("100 mm"));
    auto copy = ruler.clone();
    EXPECT_EQ(static_cast<CAnnoRuler &>(*copy).GetAnchor(), QPoint(30, 40));

    // It paints its bar in its colour.
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    ruler.Draw(painter, 0, 0, 1.0);
    painter.end();
    EXPECT_EQ(image.pixelColor(80, 65), QColor(Qt::white));
}

TEST(RulerProperties, MagnificationValuesTakePrecedence)
{
    auto &profile = platform::ProfileStore::instance();
    profile.writeInt(QStringLiteral("Ruler"), QStringLiteral("AutoPlacement"), 1);
    profile.writeInt(QStringLiteral("Ruler"), QStringLiteral("Anchor"), 3);
    profile.writeInt(QStringLiteral("Ruler/50x"), QStringLiteral("Anchor"), 6);
    profile.writeInt(QStringLiteral("Ruler/50x"), QStringLiteral("Thickness"), 0); // unusable: default

    CRulerProperties plain;
    plain.LoadProperties(QStringLiteral("Ruler"), QString());
    EXPECT_EQ(plain.m_bAutoPlacement, 1);
    EXPECT_EQ(plain.m_nAnchor, 3);

    CRulerProperties at50;
    at50.LoadProperties(QStringLiteral("Ruler"), QStringLiteral("50x"));
    EXPECT_EQ(at50.m_bAutoPlacement, 1);
    EXPECT_EQ(at50.m_nAnchor, 6);
    EXPECT_EQ(at50.m_nThickness, 4);

    CRulerProperties none;
    none.LoadProperties(QStringLiteral("Other"), QString());
    EXPECT_EQ(none.m_bAutoPlacement, 0);
    EXPECT_EQ(none.m_nAnchor, 8);
}

} // namespace
