/*
 * Drives lines, arrows, texts and rulers through mouse input, hit tests, painting, archiving,
 * settings dialogs and drawing into an image. Mouse positions are client pixels, turned into image
 * pixels by client / zoom + scroll, while the shapes keep image coordinates. The archive tests go
 * through a pair of helpers that write a count followed by the objects and read them back, so a
 * refused archive shows as an empty list. The dialog test scripts each answer before the call that
 * opens the dialog, and the defaults it saves carry over to objects made later in that test.
 */
#include "libs/annotations/AnnoLine.h"
#include "libs/annotations/AnnoPropertiesDlg.h"
#include "libs/annotations/AnnoRuler.h"
#include "libs/annotations/AnnoText.h"
#include "libs/imaging/ImageInfo.h"
#include "platform/Archive.h"

#include "HexFixtures.h"
#include "ScriptedPromptsGuard.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSpinBox>

#include <opencv2/core.hpp>

#include <limits>

namespace {

// Presses and drags pass this flag as the held button; releases and plain hovering pass 0.
constexpr unsigned kLeft = CAnnoObject::LeftButtonFlag;

// The annotations written to an archive as the case database stores them: a count, then each object.
QByteArray store(const std::vector<const platform::Serializable *> &objects)
{
    QByteArray bytes;
    // A failed write is reported here, but the bytes are still returned, so the caller's own
    // checks run on whatever was written.
    EXPECT_TRUE(platform::writeArchiveBytes(&bytes, [&](platform::Archive &archive) {
        archive.writeCount(objects.size());
        for (const platform::Serializable *object : objects)
            archive.writeObject(object);
    }));
    return bytes;
}

// What reading such an archive gives; empty with the error when it was refused.
std::vector<std::unique_ptr<platform::Serializable>> load(const QByteArray &bytes, QString *error = nullptr)
{
    // The vector owns what readObject returns, so objects read before an error are freed when the
    // list is cleared.
    std::vector<std::unique_ptr<platform::Serializable>> objects;
    const bool read = platform::readArchiveBytes(
        bytes,
        [&](platform::Archive &archive) {
            const quint64 count = archive.readCount();
            for (quint64 i = 0; i < count; ++i)
                objects.emplace_back(archive.readObject());
        },
        error);
    // Without this, objects read before the damage would be returned and a half-read archive would
    // look like a shorter good one.
    if (!read)
        objects.clear();
    return objects;
}

// Paints on black without scroll at zoom 1, so image coordinates equal pixel coordinates and any
// pixel that is not black was painted by the annotation.
QImage paint(const CAnnotation &annotation, int width, int height, bool smooth)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    if (smooth)
        annotation.DrawDD(painter, 0, 0, 1.0);
    else
        annotation.Draw(painter, 0, 0, 1.0);
    return image;
}

TEST(AnnotationKinds, ALineIsMadeByItsFirstPressAndDragAndThenMovedByItsBodyOrEnds)
{
    // One line goes through the whole test, so each step starts from the position and selection
    // the step before left behind.
    CAnnoLine line;
    EXPECT_FALSE(line.IsCreated());
    // A view scrolled to (10, 20) at zoom 2: client (40, 60) is image (30, 50).
    line.DoLButtonDown(nullptr, kLeft, QPoint(40, 60), 10, 20, 2.0);
    EXPECT_TRUE(line.IsCreated());
    // Client (140, 60) is image (140 / 2 + 10, 60 / 2 + 20) = (80, 50), which becomes the end of
    // the new line.
    EXPECT_TRUE(line.DoMouseMove(nullptr, kLeft, QPoint(140, 60), 10, 20, 2.0));
    // The release comes with no scroll and zoom 1, unlike the drag. The end checked below is still
    // (80, 50), so a release must not place the end again from its own arguments.
    line.DoLButtonUp(nullptr, 0, QPoint(140, 60), 0, 0, 1.0);
    EXPECT_EQ(line.GetStart(), QPointF(30, 50));
    EXPECT_EQ(line.GetEnd(), QPointF(80, 50));
    // UnSelect reports whether there was a selection to drop, hence true once and then false.
    EXPECT_TRUE(line.UnSelect()) << "made while selected";
    EXPECT_FALSE(line.UnSelect());

    // Hover without a drag is not used.
    EXPECT_FALSE(line.DoMouseMove(nullptr, 0, QPoint(60, 60), 10, 20, 2.0));

    // The body: a press at image (55, 51) (on the line, within its reach) moves it along.
    const struct
    {
        QPoint press;
        QPoint release;
        QPointF start;
        QPointF end;
    } drags[] = {
        {{90, 62}, {100, 82}, {35, 60}, {85, 60}},  // body: moved by (5, 10) image pixels
        {{50, 80}, {50, 100}, {35, 70}, {85, 60}},  // the start handle (35, 60) pulled to (35, 70)
        {{150, 80}, {160, 80}, {35, 70}, {90, 60}}, // the end handle (85, 60) pulled to (90, 60)
    };
    // The rows build on each other and cannot be reordered. In the first, client (90, 62) is image
    // (55, 51) and (100, 82) is (60, 61), so both ends move by (5, 10): (30, 50) to (35, 60) and
    // (80, 50) to (85, 60). The handle rows move one end and leave the other where it was.
    for (const auto &drag : drags) {
        line.DoLButtonDown(nullptr, kLeft, drag.press, 10, 20, 2.0);
        EXPECT_TRUE(line.DoMouseMove(nullptr, kLeft, drag.release, 10, 20, 2.0));
        line.DoLButtonUp(nullptr, 0, drag.release, 0, 0, 1.0);
        EXPECT_EQ(line.GetStart(), drag.start) << drag.press.x();
        EXPECT_EQ(line.GetEnd(), drag.end) << drag.press.x();
    }
    EXPECT_TRUE(line.UnSelect());

    // A press off the line takes nothing.
    line.DoLButtonDown(nullptr, kLeft, QPoint(20, 20), 10, 20, 2.0);
    // The press at client (20, 20) is image (20, 30), far from the line between (35, 70) and (90,
    // 60), so the drag has nothing to move and nothing becomes selected.
    EXPECT_FALSE(line.DoMouseMove(nullptr, kLeft, QPoint(30, 30), 10, 20, 2.0));
    EXPECT_FALSE(line.UnSelect());
}

TEST(AnnotationKinds, HitTestsFollowTheShapes)
{
    const CAnnoLine line(QPointF(10, 10), QPointF(110, 10)); // thickness 2: reach 1 + 3
    const CAnnoText text(QPointF(50, 50), QStringLiteral("Grain"));
    CRulerProperties properties;
    properties.m_nFontSize = 20;
    properties.m_nThickness = 6;
    const CAnnoRuler ruler({200, 200}, 1.0, 1.0, 1.0, 500, 400, QStringLiteral("um"), QString(), properties);
    // For the line, y 14 is 4 away and still within reach while 15 is not; past its end at x 110,
    // 112 hits and 115 misses. The text misses one pixel left of and above its anchor. The ruler's
    // box is 100 by 28 from (200, 200), so (299, 227) is its last pixel and x 300 or y 228 lies
    // outside.
    const struct
    {
        const CAnnotation *annotation;
        QPoint point;
        bool hit;
    } cases[] = {
        {&line, {60, 10}, true},   {&line, {60, 14}, true},   {&line, {60, 15}, false},
        {&line, {5, 10}, false},   {&line, {112, 10}, true},  {&line, {115, 10}, false},
        {&text, {52, 55}, true},   {&text, {49, 55}, false},  {&text, {52, 49}, false},
        {&ruler, {200, 200}, true}, {&ruler, {299, 227}, true}, {&ruler, {300, 200}, false},
        {&ruler, {250, 228}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.annotation->TestObject(c.point), c.hit) << c.point.x() << "," << c.point.y();

    // Handles are grabbed within five client pixels whatever the zoom.
    EXPECT_TRUE(CAnnotation::TestAdorner(line, QPoint(114, 10), 1.0));
    // The end handle is at x 110, so 116 is 6 client pixels away at zoom 1.
    EXPECT_FALSE(CAnnotation::TestAdorner(line, QPoint(116, 10), 1.0));
    // The same 4 image pixels that hit at zoom 1 are 8 client pixels at zoom 2, too far to grab.
    EXPECT_FALSE(CAnnotation::TestAdorner(line, QPoint(114, 10), 2.0));
    // Index 0 is the start handle; a point on the body but near neither end gives -1.
    EXPECT_EQ(line.GetAdorner(QPointF(10, 12), 1.0), 0);
    EXPECT_EQ(line.GetAdorner(QPointF(60, 10), 1.0), -1);
}

TEST(AnnotationKinds, LinesArrowsAndTextsPaintInTheirColourWhereTheyLie)
{
    CAnnoLine line(QPointF(10, 20), QPointF(90, 20));
    line.SetColor(RGB(255, 0, 0));
    line.SetThickness(3);
    // Both paint paths, Draw and DrawDD, must agree on these pixels: one on the line, one 4 rows
    // below it and one 5 columns before its start.
    for (bool smooth : {false, true}) {
        const QImage picture = paint(line, 100, 40, smooth);
        EXPECT_EQ(picture.pixel(50, 20), qRgb(255, 0, 0)) << smooth;
        EXPECT_EQ(picture.pixel(50, 24), qRgb(0, 0, 0)) << smooth;
        EXPECT_EQ(picture.pixel(5, 20), qRgb(0, 0, 0)) << smooth;
    }

    // An arrow's head is wider than its shaft at the tip's end, and nothing lies beyond the tip.
    CAnnoArrow arrow(QPointF(10, 20), QPointF(90, 20));
    arrow.SetColor(RGB(255, 255, 0)); // to stand out from the black ground
    const QImage pointed = paint(arrow, 100, 40, false);
    // The shaft's own pixel is the reference for the head, so both must have exactly the same
    // colour.
    const QRgb colour = pointed.pixel(50, 20);
    EXPECT_NE(colour, qRgb(0, 0, 0));
    EXPECT_EQ(pointed.pixel(50, 25), qRgb(0, 0, 0)) << "the shaft is thin";
    // This point is 10 pixels before the tip and 2 rows off the axis.
    EXPECT_EQ(pointed.pixel(80, 22), colour) << "the head is wide";
    EXPECT_EQ(pointed.pixel(93, 20), qRgb(0, 0, 0));

    // A text paints inside its box only.
    const CAnnoText text(QPointF(10, 5), QStringLiteral("MMM"));
    const QImage written = paint(text, 200, 60, false);
    const QRectF box = text.GetImageBounds();
    // One pixel of slack on each side allows for glyph edges that are rounded outwards.
    const QRectF near = box.adjusted(-1, -1, 1, 1);
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < written.height(); ++y) {
        for (int x = 0; x < written.width(); ++x) {
            if (written.pixel(x, y) != qRgb(0, 0, 0))
                ++(near.contains(QPointF(x, y)) ? inside : outside);
        }
    }
    // Without a minimum inside, a text that paints nothing would pass the check for pixels
    // outside.
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
}

TEST(AnnotationKinds, EveryKindSurvivesItsArchiveRecord)
{
    // Fractions, a negative coordinate, an accented letter and a line break are used because a
    // record that rounds, drops signs or narrows text would lose them.
    CAnnoLine line(QPointF(1.5, 2.25), QPointF(300, -4));
    line.SetColor(RGB(1, 2, 3));
    line.SetThickness(7);
    const CAnnoArrow arrow(QPointF(5, 6), QPointF(70, 80));
    const CAnnoText text(QPointF(12, 34), QString::fromUtf8("Ferrit \xC3\xA9tendu\nzweite Zeile"));
    CRulerProperties properties;
    properties.m_Color = RGB(9, 8, 7);
    properties.m_nFontSize = 30;
    const CAnnoRuler ruler({40, 50}, 0.5, 0.5, 1.0, 800, 600, QStringLiteral("um"), QStringLiteral("50x"), properties);

    const QByteArray bytes = store({&line, &arrow, &text, &ruler});
    const auto objects = load(bytes);
    ASSERT_EQ(objects.size(), 4u);
    const auto *readLine = dynamic_cast<CAnnoLine *>(objects[0].get());
    ASSERT_NE(readLine, nullptr);
    // The cast to an arrow must fail, so the first record came back as a plain line.
    EXPECT_EQ(dynamic_cast<CAnnoArrow *>(objects[0].get()), nullptr);
    EXPECT_EQ(readLine->GetStart(), QPointF(1.5, 2.25));
    EXPECT_EQ(readLine->GetEnd(), QPointF(300, -4));
    EXPECT_EQ(readLine->GetColor(), RGB(1, 2, 3));
    EXPECT_EQ(readLine->GetThickness(), 7);
    EXPECT_TRUE(readLine->IsCreated()) << "a stored line is edited, not made again, by the next press";
    const auto *readArrow = dynamic_cast<CAnnoArrow *>(objects[1].get());
    ASSERT_NE(readArrow, nullptr);
    EXPECT_EQ(readArrow->GetHeadSize(), arrow.GetHeadSize());
    const auto *readText = dynamic_cast<CAnnoText *>(objects[2].get());
    ASSERT_NE(readText, nullptr);
    EXPECT_EQ(readText->GetText(), text.GetText());
    EXPECT_EQ(readText->GetAnchor(), QPointF(12, 34));
    const auto *readRuler = dynamic_cast<CAnnoRuler *>(objects[3].get());
    ASSERT_NE(readRuler, nullptr);
    EXPECT_EQ(readRuler->GetAnchor(), QPoint(40, 50));
    // A fifth of 800 pixels at 0.5 um is 80 um; the round length below it is 50.
    EXPECT_DOUBLE_EQ(readRuler->GetBarLength(), 50.0);
    EXPECT_EQ(readRuler->GetProperties().m_Color, RGB(9, 8, 7));

    // Written again, the bytes are the same.
    std::vector<const platform::Serializable *> again;
    for (const auto &object : objects)
        again.push_back(object.get());
    // Comparing bytes also covers fields that have no check of their own above.
    EXPECT_EQ(store(again), bytes);
}

// The four kinds as the case database stores them (tests/data/records/README.md): read, each is what
// was written; written again, the same bytes; cut short anywhere, refused.
TEST(AnnotationKinds, GoldenRecordsReadAndWriteBackUnchanged)
{
    const QByteArray golden = testenv::hexFixture(QStringLiteral("records/annotations.hex"));
    QString error;
    const auto objects = load(golden, &error);
    // The size must be asserted before the indexing below; the reader's error text tells why an
    // archive was refused.
    ASSERT_EQ(objects.size(), 4u) << error.toStdString();
    const auto *line = dynamic_cast<CAnnoLine *>(objects[0].get());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(dynamic_cast<CAnnoArrow *>(objects[0].get()), nullptr);
    EXPECT_EQ(line->GetStart(), QPointF(1.5, 2.25));
    EXPECT_EQ(line->GetEnd(), QPointF(300, -4));
    EXPECT_EQ(line->GetColor(), RGB(1, 2, 3));
    EXPECT_EQ(line->GetThickness(), 7);
    const auto *arrow = dynamic_cast<CAnnoArrow *>(objects[1].get());
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->GetStart(), QPointF(5, 6));
    EXPECT_EQ(arrow->GetEnd(), QPointF(70, 80.5));
    EXPECT_EQ(arrow->GetColor(), RGB(4, 5, 6));
    EXPECT_EQ(arrow->GetThickness(), 3);
    EXPECT_EQ(arrow->GetHeadSize(), 15);
    const auto *text = dynamic_cast<CAnnoText *>(objects[2].get());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetAnchor(), QPointF(12, 34.75));
    EXPECT_EQ(text->GetText(), QString::fromUtf8("Ferrit \xC3\xA9tendu\nzweite Zeile"));
    EXPECT_EQ(text->GetColor(), RGB(255, 255, 0));
    EXPECT_EQ(text->GetFontSize(), 24);
    const auto *ruler = dynamic_cast<CAnnoRuler *>(objects[3].get());
    ASSERT_NE(ruler, nullptr);
    EXPECT_EQ(ruler->GetAnchor(), QPoint(40, 50));
    EXPECT_EQ(ruler->GetProperties().m_Color, RGB(9, 8, 7));
    EXPECT_EQ(ruler->GetProperties().m_nThickness, 5);
    EXPECT_EQ(ruler->GetProperties().m_nFontSize, 30);
    // The cast to a reference throws std::bad_cast if an object is not a CAnnoObject, which also
    // fails the test.
    for (const auto &object : objects)
        EXPECT_TRUE(dynamic_cast<const CAnnoObject &>(*object).IsCreated());

    std::vector<const platform::Serializable *> again;
    for (const auto &object : objects)
        again.push_back(object.get());
    // Compared as spaced hex so that a mismatch prints readable bytes.
    EXPECT_EQ(store(again).toHex(' ').toStdString(), golden.toHex(' ').toStdString());
    // The loop stops one byte short of the whole, since the full length is the case that must
    // read.
    for (qsizetype length = 0; length < golden.size(); ++length)
        EXPECT_TRUE(load(golden.left(length)).empty()) << length;
}

// Damaged records are refused whole, with the archive's error, never half read and never a crash.
TEST(AnnotationKinds, DamagedRecordsAreRefused)
{
    const CAnnoLine line(QPointF(1, 2), QPointF(3, 4));
    const CAnnoText text(QPointF(5, 6), QStringLiteral("Pearlite"));
    const QByteArray bytes = store({&line, &text});
    // The undamaged bytes have to read first, or the refusals below would prove nothing.
    ASSERT_EQ(load(bytes).size(), 2u);

    for (qsizetype length = 0; length < bytes.size(); ++length) {
        QString error;
        EXPECT_TRUE(load(bytes.left(length), &error).empty()) << length;
        EXPECT_FALSE(error.isEmpty()) << length;
    }

    // The line's record starts after the count (2), the class tag (FFFF, schema, name length,
    // "CAnnoLine"): its version word, four doubles, colour and thickness.
    const qsizetype record = 2 + 6 + 9;
    // Overwrites bytes in a copy without changing the length, so the other fields keep their
    // offsets. With the record at 17, the version is at 17, the coordinates start at 19, the
    // colour is at 51 and the thickness at 55.
    const auto damaged = [&](qsizetype offset, QByteArray replacement) {
        QByteArray copy = bytes;
        copy.replace(offset, replacement.size(), replacement);
        return copy;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QByteArray nanBytes(reinterpret_cast<const char *>(&nan), 8);
    // This value is finite, so a test for NaN alone would let it through; the range of a
    // coordinate has to be checked as well.
    const double far = 1.0e300;
    const QByteArray farBytes(reinterpret_cast<const char *>(&far), 8);
    // The replacements are given with their lengths because they contain zero bytes, at which a
    // plain C string would end. The changed class name has nine letters like the real one, so its
    // length field stays right and only the name is unknown.
    const struct
    {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"version", damaged(record, QByteArray("\x02\x00", 2))},
        {"coordinate NaN", damaged(record + 2, nanBytes)},
        {"coordinate far away", damaged(record + 2 + 8, farBytes)},
        {"colour", damaged(record + 2 + 32, QByteArray("\x00\x00\x00\x01", 4))},
        {"thickness 0", damaged(record + 2 + 36, QByteArray("\x00\x00\x00\x00", 4))},
        {"thickness huge", damaged(record + 2 + 36, QByteArray("\xFF\xFF\xFF\x7F", 4))},
        {"class name", damaged(2 + 6, QByteArray("CAnnoLime"))},
    };
    for (const auto &c : cases) {
        QString error;
        EXPECT_TRUE(load(c.bytes, &error).empty()) << c.what;
        // An empty list alone could also come from an archive that counts no objects; the error
        // text shows that it was refused.
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }
}

TEST(AnnotationKinds, SettingsDialogsEditTheAnnotationAndBecomeTheDefaults)
{
    ScriptedPromptsGuard prompts;
    CAnnoLine line(QPointF(0, 0), QPointF(10, 10));
    // The answer is scripted before EditProperties opens the dialog. Fields are found by object
    // name, and findChild gives null for a name that does not exist, so renaming a field in the
    // dialog breaks these lines.
    prompts.expectDialog(QStringLiteral("CAnnoPropertiesDlg"), QDialog::Accepted, [](QDialog &dialog) {
        dialog.findChild<QLineEdit *>(QStringLiteral("Color"))->setText(QStringLiteral("#102030"));
        dialog.findChild<QSpinBox *>(QStringLiteral("Thickness"))->setValue(9);
    });
    EXPECT_TRUE(line.EditProperties(nullptr));
    EXPECT_EQ(line.GetColor(), RGB(0x10, 0x20, 0x30));
    EXPECT_EQ(line.GetThickness(), 9);
    // Made after the dialog was accepted, so its colour and thickness come from the saved defaults
    // and not from the first line.
    const CAnnoLine next;
    EXPECT_EQ(next.GetColor(), RGB(0x10, 0x20, 0x30)) << "the next line starts with them";
    EXPECT_EQ(next.GetThickness(), 9);
    const CAnnoArrow arrow;
    EXPECT_EQ(arrow.GetThickness(), 9) << "an arrow without its own defaults takes the line's";

    // Cancel changes nothing.
    prompts.expectDialog(QStringLiteral("CAnnoPropertiesDlg"), QDialog::Rejected, [](QDialog &dialog) {
        dialog.findChild<QSpinBox *>(QStringLiteral("Thickness"))->setValue(1);
    });
    EXPECT_FALSE(line.EditProperties(nullptr));
    EXPECT_EQ(line.GetThickness(), 9);
    // A cancelled dialog must leave the saved defaults alone too, not just the line that was
    // edited.
    EXPECT_EQ(CAnnoLine().GetThickness(), 9);

    // A new text asks for its words once it is placed; the words are what was typed.
    CAnnoText text;
    // Has to be scripted before the click below, as the dialog opens during the click.
    prompts.expectDialog(QStringLiteral("CAnnoPropertiesDlg"), QDialog::Accepted, [](QDialog &dialog) {
        dialog.findChild<QPlainTextEdit *>(QStringLiteral("Text"))->setPlainText(QStringLiteral("Martensite"));
        dialog.findChild<QLineEdit *>(QStringLiteral("Color"))->setText(QStringLiteral("not a colour"));
    });
    text.DoLButtonDown(nullptr, kLeft, QPoint(30, 40), 0, 0, 1.0);
    text.DoLButtonUp(nullptr, 0, QPoint(30, 40), 0, 0, 1.0);
    EXPECT_EQ(text.GetText(), QStringLiteral("Martensite"));
    EXPECT_EQ(text.GetAnchor(), QPointF(30, 40));
    // Yellow also shows that the colour saved for lines above did not become the default for
    // texts.
    EXPECT_EQ(text.GetColor(), RGB(255, 255, 0)) << "a colour that does not read keeps the old one";
    // A second release asks nothing.
    text.DoLButtonDown(nullptr, kLeft, QPoint(32, 45), 0, 0, 1.0);
    // No dialog is scripted for this second click, since the text is already placed and has its
    // words.
    text.DoLButtonUp(nullptr, 0, QPoint(32, 45), 0, 0, 1.0);
}

TEST(AnnotationKinds, DrawingIntoAnImageWritesEveryAnnotationAtZoomOne)
{
    CImageInfo image;
    image.InitImage(60, 40, RGB(0, 0, 0));
    auto line = std::make_unique<CAnnoLine>(QPointF(5, 10), QPointF(55, 10));
    line->SetColor(RGB(0, 255, 0));
    line->SetThickness(2);
    // The image takes over the line and the local pointer is empty afterwards, so colour and
    // thickness are set before this call.
    image.AddAnnotation(std::move(line));
    CAnnotation::DrawAnnotationsToImage(image);
    // cv::Mat is indexed by row and then column, so (10, 30) is x 30 on the line at y 10. Pure
    // green reads the same in BGR and RGB order.
    EXPECT_EQ(image.mat().at<cv::Vec3b>(10, 30), cv::Vec3b(0, 255, 0));
    EXPECT_EQ(image.mat().at<cv::Vec3b>(20, 30), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(image.GetAnnotationCount(), 1) << "drawing in keeps the list; the view removes them";
}

} // namespace
