/*
 * Checks how a ruler picks a round bar length from the image width and the calibration, where its
 * box of text and bar lies when it is moved, scrolled and zoomed, and what it paints. The last
 * test loads ruler properties from the shared profile store, where the section of a magnification
 * comes before the general one. Expected boxes follow by hand from anchor, font size and bar
 * thickness.
 */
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
        // The bar in pixels is the length over the pixel width, times the scale: 100 / 1.0 * 2.0 =
        // 200 in the third case.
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
    // The height is text, gap and bar: 20 + 2 + 6 = 28.
    EXPECT_EQ(ruler.GetBoundsRect(0, 0, 1.0, 1), QRect(0, 0, 100, 28));
    ruler.Move(30, 40);
    EXPECT_EQ(ruler.GetBoundsRect(0, 0, 1.0, 1), QRect(30, 40, 100, 28));
    // The client position is (anchor - scroll) * zoom: (30 - 10) * 2 = 40 and (40 - 20) * 2 = 40.
    // The size doubles too.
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
    // Row 65 is 25 below the anchor, past the 20 rows of text and the gap, so it belongs to the
    // bar.
    EXPECT_EQ(image.pixelColor(80, 65), QColor(Qt::white));
}

// "50 pixels" over a bar of 50 pixels is wider than the bar: the bounds reach as far as the text, on
// both sides of the bar alike, and the text is part of the bar's body.
TEST(AnnoRuler, BoundsHoldATextWiderThanTheBar)
{
    const CRulerProperties properties; // 16-pixel text, 4-pixel bar
    CAnnoRuler ruler({100, 50}, 0.0, 0.0, 1.0, 300, 200, QStringLiteral("pixels"), QString(), properties);
    // A fifth of 300 is 60, and the round length below it is 50.
    ASSERT_EQ(ruler.GetBarPixels(), 50);
    ASSERT_EQ(ruler.GetText(), QStringLiteral("50 pixels"));
    const QRect bounds = ruler.GetBoundsRect(0, 0, 1.0, 1);
    EXPECT_GT(bounds.width(), 55);
    EXPECT_EQ(bounds.height(), 16 + 2 + 4);
    EXPECT_EQ(bounds.top(), 50);
    // The bar covers columns 100 to 149. One pixel is allowed, as a text of odd width cannot be
    // centred exactly on it.
    EXPECT_NEAR(bounds.left() + bounds.right(), 100 + 149, 1) << "centred on the bar";
    EXPECT_TRUE(ruler.TestObject(QPoint(bounds.left(), 55)));
    EXPECT_EQ(ruler.GetBoundsRect(10, 20, 2.0, 1).width(), 2 * bounds.width());

    // Every pixel the bar and its text paint lies inside the bounds.
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    ruler.Draw(painter, 0, 0, 1.0);
    painter.end();
    // A null rectangle united with another gives the other, so the first painted pixel starts the
    // box.
    QRect painted;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(0, 0, 0))
                painted |= QRect(x, y, 1, 1);
    EXPECT_TRUE(bounds.contains(painted))
        << painted.x() << "," << painted.y() << " " << painted.width() << "x" << painted.height();
    EXPECT_LT(painted.left(), 100) << "the text reaches past the bar's left end";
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
    // AutoPlacement is not set under 50x and comes from the general section, Anchor 6 replaces 3,
    // and thickness 0 falls back to 4.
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
