/*
 * Checks that measurements survive being written to the program's archive format, read back and
 * cloned, and that damaged records are refused. A table of builders supplies one finished
 * measurement per kind, drawn on a small synthetic image; store() turns a measurement into bytes
 * and load() turns bytes back into a measurement or null. The round-trip and truncation tests run
 * over that whole table, while the others use a recorded byte fixture or patch single numbers
 * inside a fresh record. The patching finds its place by searching for a value's raw bytes, so the
 * odd-looking numbers in those tests must stay distinctive.
 */
#include "HexFixtures.h"
#include "MeasureTestSupport.h"

#include "libs/measures/AngleMeasures.h"
#include "libs/measures/CircleMeasures.h"
#include "libs/measures/CountMeasure.h"
#include "libs/measures/DistanceMeasures.h"
#include "libs/measures/GrainSizeMeasures.h"
#include "libs/measures/HardnessMeasures.h"
#include "libs/measures/ObjectMeasures.h"
#include "libs/measures/OutlineMeasures.h"
#include "libs/measures/WeldMeasures.h"
#include "platform/Archive.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

using namespace measuretest;

namespace {

// Pairs a class name with a builder for it. The builders return unique_ptr to different derived
// classes; std::function converts each result to unique_ptr<CMeasure>, so one loop can handle them
// alike.
struct Kind
{
    const char *className;
    std::function<std::unique_ptr<CMeasure>(const CImageInfo &)> make;
};

// One measurement of every kind, measured so that its record holds more than defaults.
std::vector<Kind> everyKind()
{
    // EveryKindRoundTrips and TruncatedRecordsFailCleanly loop over this list, so an entry added
    // here is covered by both. Nothing in these tests notices a kind that was left out. Each
    // builder must end with a main value that is a number, because EveryKindRoundTrips stops on
    // NaN.
    return {
        {"CDistanceMeasure", [](const CImageInfo &image) {
             // The other builders pass 0 as colour. This one has three different components, so a
             // colour lost or with its channels swapped shows up in the GetColor() comparison.
             auto m = std::make_unique<CDistanceMeasure>(&image, RGB(1, 2, 3), 12);
             drag(*m, {{10, 10}, {110, 60}});
             return m;
         }},
        {"CRotatingParallelDistanceMeasure", [](const CImageInfo &image) {
             auto m = std::make_unique<CRotatingParallelDistanceMeasure>(&image, 0);
             drag(*m, {{10, 10}, {110, 10}});
             click(*m, {50, 40});
             return m;
         }},
        {"CHorisontalParallelDistanceMeasure", [](const CImageInfo &image) {
             auto m = std::make_unique<CHorisontalParallelDistanceMeasure>(&image, 0, nullptr, QRect(0, 0, 300, 200));
             drag(*m, {{95, 10}, {60, 10}});
             return m;
         }},
        {"CVerticalParallelDistanceMeasure", [](const CImageInfo &image) {
             // No gesture is needed here: the rectangle given to the constructor already yields a
             // value.
             return std::make_unique<CVerticalParallelDistanceMeasure>(&image, 0, nullptr, QRect(5, 5, 300, 200));
         }},
        {"CCurveMeasure", [](const CImageInfo &image) {
             auto m = std::make_unique<CCurveMeasure>(&image, 0);
             drag(*m, {{0, 0}, {10, 5}, {30, 20}});
             return m;
         }},
        {"CAreaMeasure", [](const CImageInfo &image) {
             auto m = std::make_unique<CAreaMeasure>(&image, 0);
             drag(*m, {{0, 0}, {40, 0}, {40, 30}, {0, 30}});
             return m;
         }},
        {"CPolygonMeasure", [](const CImageInfo &image) {
             auto m = std::make_unique<CPolygonMeasure>(&image, 0);
             for (QPoint p : {QPoint(0, 0), QPoint(50, 0), QPoint(25, 40)})
                 click(*m, p);
             // The right click finishes the outline; the three clicks before it set the corners.
             rightClick(*m, {0, 0});
             return m;
         }},
        {"CCircleMeasure", [](const CImageInfo &image) {
             auto m = std::make_unique<CCircleMeasure>(&image, 0);
             // The four points lie on the circle around (50, 50) with radius 50.
             drag(*m, {{100, 50}, {50, 100}, {0, 50}, {50, 0}});
             return m;
         }},
        {"CCircle2Measure", [](const CImageInfo &image) {
             auto m = std::make_unique<CCircle2Measure>(&image, 0);
             // Three points determine a circle; these lie on the one with centre (50, 50) and
             // radius 50.
             for (QPoint p : {QPoint(100, 50), QPoint(50, 100), QPoint(0, 50)})
                 click(*m, p);
             return m;
         }},
        {"CAngleMeasure", [](const CImageInfo &image) {
             auto m = std::make_unique<CAngleMeasure>(&image, 0);
             drag(*m, {{50, 50}, {100, 50}});
             click(*m, {50, 0});
             return m;
         }},
        {"CAngleMeasureTwoLines", [](const CImageInfo &image) {
             auto m = std::make_unique<CAngleMeasureTwoLines>(&image, 0);
             drag(*m, {{0, 0}, {100, 0}});
             // The second line drops 50 pixels over 100, about 26.6 degrees against the horizontal
             // first one. The lines must not be parallel if the angle is to be more than a trivial
             // zero.
             drag(*m, {{0, 10}, {100, 60}});
             return m;
         }},
        {"CCountMeasure", [](const CImageInfo &image) {
             auto m = std::make_unique<CCountMeasure>(&image, 0);
             click(*m, {5, 5});
             // The marks end up in two categories and, after BeginNextFieldOfView(), in two fields
             // of view, so the record has to keep both numbers per mark. The category is set
             // before the click because it applies to marks made afterwards.
             m->SetCurrentCategory(3);
             click(*m, {15, 5});
             m->SetNofFieldsInGrid(100);
             m->BeginNextFieldOfView();
             click(*m, {25, 5});
             return m;
         }},
        {"CASTMMeasure", [](const CImageInfo &image) {
             auto m = std::make_unique<CASTMMeasure>(&image, 0);
             drag(*m, {{0, 20}, {200, 20}});
             click(*m, {50, 21});
             click(*m, {120, 19});
             rightClick(*m, {0, 0});
             return m;
         }},
        {"CSnyderGraffMeasure", [](const CImageInfo &image) {
             auto m = std::make_unique<CSnyderGraffMeasure>(&image, 0, nullptr, 40.0, QStringLiteral("um"));
             click(*m, {100, 100});
             click(*m, {200, 100});
             return m;
         }},
        {"CVickersHardnessMeasure", [](const CImageInfo &image) {
             auto m = std::make_unique<CVickersHardnessMeasure>(&image, 0, 500.0);
             // The diagonals differ on purpose: if reading swapped them, the record written again
             // would no longer have the same bytes.
             m->SetDiagonals(60, 62);
             m->SetCenterPoint({80, 90});
             return m;
         }},
        {"CKnoopHardnessMeasure", [](const CImageInfo &image) {
             auto m = std::make_unique<CKnoopHardnessMeasure>(&image, 0, 1000.0);
             // A Knoop indentation is evaluated from its long diagonal, so the second one may stay
             // 0 and the value is still a number.
             m->SetDiagonals(140, 0);
             return m;
         }},
        {"CMeasureWeldS", [](const CImageInfo &image) {
             auto m = std::make_unique<CMeasureWeldS>(&image, 0);
             drag(*m, {{0, 10}, {100, 10}});
             click(*m, {50, 40});
             return m;
         }},
        {"CMeasureWeldA", [](const CImageInfo &image) {
             auto m = std::make_unique<CMeasureWeldA>(&image, 0);
             drag(*m, {{0, 100}, {50, 100}});
             // The two lines do not touch; extended, they meet at right angles in (100, 100). The
             // final click at (80, 80) lies inside that corner, 20 pixels from either line.
             drag(*m, {{100, 0}, {100, 50}});
             click(*m, {80, 80});
             return m;
         }},
        {"CMeasureWeldComplete", [](const CImageInfo &image) {
             auto m = std::make_unique<CMeasureWeldComplete>(&image, 0);
             for (QPoint p : {QPoint(0, 0), QPoint(80, 0), QPoint(60, 30), QPoint(20, 30)})
                 click(*m, p);
             rightClick(*m, {0, 0});
             return m;
         }},
        {"CLabelMeasure", [](const CImageInfo &image) {
             auto m = std::make_unique<CLabelMeasure>(&image, 0, 0.0);
             m->SetThresholds(100, 255);
             // Settings away from their defaults, so that the record is seen to carry them.
             m->GetCalculationSettings().m_bCompactness = 0;
             m->GetCalculationSettings().m_area = {1, 1, 1, 0, 12.25, 99999.5};
             m->GetCalculationSettings().m_bExcludeLeft = 1;
             m->GetCalculationShowSettings().m_bExcludedNumbers = 1;
             m->GetAdvancedCalculationSettings().m_bFillHoles = 1;
             // Labelling comes last, after the thresholds and settings it is to work with. The
             // block drawn by sceneImage() has the value 200, inside the range 100 to 255, so
             // there is an object to store.
             m->LabelImage(image, QRect(0, 0, image.GetWidth(), image.GetHeight()));
             return m;
         }},
        {"CBitplaneObjectMeasure", [](const CImageInfo &image) {
             CBitplaneObjectMeasureSettings settings;
             // The selected features and the limit below have different indices: a limit must be
             // kept even for a feature that is not calculated.
             settings.m_bCalculate[0] = settings.m_bCalculate[16] = 1;
             settings.m_dUpper[3] = 12.5;
             auto m = std::make_unique<CBitplaneObjectMeasure>(&image, 0, settings);
             std::vector<std::uint16_t> words(std::size_t(image.GetWidth() * image.GetHeight()), 0);
             // A block of 30 x 20 pixels with only bit 15 set (0x8000), matching the plane number
             // 15 passed to DoLabelImage().
             for (int y = 20; y < 40; ++y)
                 for (int x = 20; x < 50; ++x)
                     words[std::size_t(y * image.GetWidth() + x)] = 0x8000;
             m->SetBitplaneName(QStringLiteral("Pores"));
             m->DoLabelImage(15, &image, words.data(), QRect(0, 0, image.GetWidth(), image.GetHeight()), 0.0);
             return m;
         }},
        {"CBitplaneFieldMeasure", [](const CImageInfo &image) {
             CBitplaneFieldMeasureSettings settings;
             settings.m_bCalculate[0] = 1;
             auto m = std::make_unique<CBitplaneFieldMeasure>(&image, 0, settings);
             // Bit 0 is set in each word, so plane 0 fills the whole image and the result depends
             // on the 50 x 50 rectangle passed below.
             std::vector<std::uint16_t> words(std::size_t(image.GetWidth() * image.GetHeight()), 0x1);
             m->DoLabelImage(0, &image, words.data(), QRect(10, 10, 50, 50), 0.0);
             return m;
         }},
        {"CRelativeBitplaneAreaMeasure", [](const CImageInfo &image) {
             auto m = std::make_unique<CRelativeBitplaneAreaMeasure>(&image, 0);
             // 0x3 sets bits 0 and 1 everywhere. Plane 1 is the one flagged for measuring and
             // plane 0 the reference, so the reference area is not empty.
             std::vector<std::uint16_t> words(std::size_t(image.GetWidth() * image.GetHeight()), 0x3);
             std::array<int, 16> flags{};
             flags[1] = 1;
             m->SetPlaneFlags(flags);
             m->SetReferencePlane(0);
             m->Calculate(words.data(), image.GetWidth(), image.GetHeight(), QRect(0, 0, 40, 40), 0.0);
             return m;
         }},
    };
}

// The scene the builders measure: a filled block of 40 x 20 pixels whose left and top are both 30.
// CoordinatesBeyondAnyImageAreRefused searches the record for that 30, so moving the block means
// changing that test too.
CImageInfo sceneImage()
{
    CImageInfo image = calibratedImage(320, 240, kMicrons, 0.5, 1.25);
    cv::rectangle(image.mat(), cv::Rect(30, 30, 40, 20), cv::Scalar(200, 200, 200), cv::FILLED);
    return image;
}

// A failed write is reported with EXPECT, since ASSERT cannot be used in a function that returns a
// value; the caller then goes on with whatever bytes there are.
QByteArray store(const CMeasure &measure)
{
    QByteArray bytes;
    const bool ok = platform::writeArchiveBytes(&bytes, [&](platform::Archive &archive) { archive.writeObject(&measure); });
    EXPECT_TRUE(ok);
    return bytes;
}

// Takes ownership of the object that readObject() returns. If reading throws, the reset never
// happens and the result stays null, with the reason in `error` when the caller passed one.
std::unique_ptr<CMeasure> load(const QByteArray &bytes, QString *error = nullptr)
{
    std::unique_ptr<CMeasure> loaded;
    platform::readArchiveBytes(bytes, [&](platform::Archive &archive) {
        loaded.reset(archive.readObject<CMeasure>());
        // A record must be read to its last byte.
        if (!archive.atEnd())
            throw platform::ArchiveException(platform::ArchiveException::Kind::generic, QStringLiteral("bytes left"));
    }, error);
    return loaded;
}

// NaN never equals itself, so two missing values need their own test. Numbers are compared without
// a tolerance: a value worked out from restored inputs must match to the last bit.
bool sameValue(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// Compares what a user of CMeasure can observe, including the UUID, since loading and cloning keep
// the identity rather than make a new one. The checks do not stop at the first difference, so one
// run shows them all. Settings peculiar to one kind are not compared here; for loaded objects the
// byte comparison in EveryKindRoundTrips covers what the record holds of them.
void expectSameMeasurement(const CMeasure &a, const CMeasure &b)
{
    EXPECT_STREQ(a.classInfo().name, b.classInfo().name);
    EXPECT_EQ(a.GetUUID(), b.GetUUID());
    EXPECT_EQ(a.GetName(), b.GetName());
    EXPECT_EQ(a.GetImageID(), b.GetImageID());
    EXPECT_EQ(a.GetColor(), b.GetColor());
    EXPECT_EQ(a.IsReady(), b.IsReady());
    EXPECT_EQ(a.m_nFieldNumber, b.m_nFieldNumber);
    EXPECT_EQ(a.m_nRoutineStep, b.m_nRoutineStep);
    EXPECT_EQ(a.m_nDatabaseKey, b.m_nDatabaseKey);
    EXPECT_EQ(a.GetUnit(), b.GetUnit());
    EXPECT_EQ(a.GetValueTypes(), b.GetValueTypes());
    for (int type : a.GetValueTypes())
        EXPECT_TRUE(sameValue(a.GetValue(type), b.GetValue(type))) << "value type " << type;
    EXPECT_EQ(a.GetTextBoxLines(), b.GetTextBoxLines());
    EXPECT_EQ(a.GetTextBoxLineStart(), b.GetTextBoxLineStart());
}

TEST(MeasureArchive, EveryKindRoundTrips)
{
    LibraryDefaults defaults;
    const CImageInfo image = sceneImage();
    for (const Kind &kind : everyKind()) {
        SCOPED_TRACE(kind.className);
        std::unique_ptr<CMeasure> original = kind.make(image);
        // Guards the table itself: a builder copied under the wrong name would otherwise test one
        // kind twice.
        ASSERT_STREQ(original->classInfo().name, kind.className);
        original->SetName(QStringLiteral("M7"));
        // Field, step and key get three different numbers, so that a record mixing them up is
        // noticed.
        original->m_nFieldNumber = 3;
        original->m_nRoutineStep = 5;
        original->m_strRoutine = QStringLiteral("routine");
        original->m_nDatabaseKey = 42;
        // Without this, an unfinished measurement would pass easily, because sameValue() accepts
        // NaN against NaN.
        ASSERT_FALSE(std::isnan(original->GetValue(original->GetMainValueType())));

        const QByteArray bytes = store(*original);
        QString error;
        std::unique_ptr<CMeasure> loaded = load(bytes, &error);
        ASSERT_TRUE(loaded) << error.toStdString();
        expectSameMeasurement(*original, *loaded);
        EXPECT_EQ(store(*loaded), bytes); // write, read, write: the same bytes

        std::unique_ptr<CMeasure> copy = original->Clone();
        ASSERT_TRUE(copy);
        expectSameMeasurement(*original, *copy);
        EXPECT_NE(copy.get(), original.get());
    }
}

// A count's record as the program writes it (tests/data/records/README.md): read, the marks of two
// fields of view; written again, the same bytes; cut short anywhere, refused.
TEST(MeasureArchive, CountGoldenRecordReadsAndWritesBackUnchanged)
{
    const QByteArray golden = testenv::hexFixture(QStringLiteral("records/count.hex"));
    QString error;
    const std::unique_ptr<CMeasure> loaded = load(golden, &error);
    ASSERT_TRUE(loaded) << error.toStdString();
    const auto *count = dynamic_cast<const CCountMeasure *>(loaded.get());
    ASSERT_TRUE(count);
    EXPECT_EQ(count->GetName(), QStringLiteral("Count"));
    EXPECT_EQ(count->GetImageID(), QStringLiteral("IMG-1"));
    EXPECT_EQ(count->GetUnit(), kMicrons);
    EXPECT_EQ(count->m_nFieldNumber, 3);
    const std::vector<CCountMeasure::Mark> &marks = count->GetMarks();
    // The loop below indexes `expected` by mark, so a wrong count has to end the test here.
    ASSERT_EQ(marks.size(), 3u);
    const struct
    {
        QPoint point;
        int category;
        int field;
    } expected[] = {{{5, 5}, 0, 0}, {{15, 7}, 3, 0}, {{25, 9}, 3, 1}};
    for (std::size_t i = 0; i < marks.size(); ++i) {
        EXPECT_EQ(marks[i].point, expected[i].point) << i;
        EXPECT_EQ(marks[i].category, expected[i].category) << i;
        EXPECT_EQ(marks[i].field, expected[i].field) << i;
    }
    // The current category, 2, differs from that of the last mark, 3: it is stored by itself and
    // cannot be derived from the marks.
    EXPECT_EQ(count->GetCurrentCategory(), 2);
    EXPECT_EQ(count->GetCurrentFieldOfView(), 1);
    EXPECT_EQ(count->GetNofFieldsInGrid(), 100);
    // Compared as hex text so that a failure prints readable bytes.
    EXPECT_EQ(store(*loaded).toHex(' ').toStdString(), golden.toHex(' ').toStdString());
    for (qsizetype length = 0; length < golden.size(); ++length)
        EXPECT_FALSE(load(golden.left(length))) << length;
}

TEST(MeasureArchive, TruncatedRecordsFailCleanly)
{
    const CImageInfo image = sceneImage();
    for (const Kind &kind : everyKind()) {
        SCOPED_TRACE(kind.className);
        // The measurement is a temporary that lives until store() has returned.
        const QByteArray bytes = store(*kind.make(image));
        // Tries each proper prefix, from the empty one to the one lacking a single byte. A reader
        // that treated the last field as optional would fail here.
        for (qsizetype size = 0; size < bytes.size(); ++size) {
            // Declared inside the loop, so a message left from a shorter prefix cannot satisfy the
            // check below.
            QString error;
            EXPECT_FALSE(load(bytes.left(size), &error)) << "prefix of " << size << " bytes";
            EXPECT_FALSE(error.isEmpty());
        }
    }
}

// A stored value at the place of `pattern` replaced by `replacement`.
QByteArray patched(QByteArray bytes, double pattern, double replacement)
{
    char from[8];
    char to[8];
    std::memcpy(from, &pattern, 8);
    std::memcpy(to, &replacement, 8);
    // Finds the first match of the raw bytes in host order, at any offset. The caller must pick a
    // value that occurs nowhere earlier in the record.
    const qsizetype at = bytes.indexOf(QByteArrayView(from, 8));
    EXPECT_GE(at, 0);
    if (at >= 0)
        bytes.replace(at, 8, QByteArray(to, 8));
    return bytes;
}

TEST(MeasureArchive, DamagedValuesAreRefused)
{
    const CImageInfo image = calibratedImage(100, 100, kMicrons, 0.375);
    CDistanceMeasure distance(&image, 0, 10);
    drag(distance, {{0, 0}, {10, 0}});
    const QByteArray bytes = store(distance);
    // The intact record has to load first; otherwise the refusals below would prove nothing about
    // the patched number.
    ASSERT_TRUE(load(bytes));
    // A calibration of zero, or one that is not a number, is refused rather than divided by.
    EXPECT_FALSE(load(patched(bytes, 0.375, 0.0)));
    EXPECT_FALSE(load(patched(bytes, 0.375, -1.0)));
    // NaN makes every ordered comparison false, so a check written as "zero or less is bad" would
    // let it through.
    EXPECT_FALSE(load(patched(bytes, 0.375, std::nan(""))));

    CVickersHardnessMeasure vickers(&image, 0, 500.0);
    // 17.25 has an exact binary form, and with equal diagonals it does not matter which of them is
    // stored first and gets patched.
    vickers.SetDiagonals(17.25, 17.25);
    EXPECT_FALSE(load(patched(store(vickers), 17.25, -3.0)));
}

// The first stored 32-bit value `pattern` replaced by `replacement`.
QByteArray patchedInt(QByteArray bytes, qint32 pattern, qint32 replacement)
{
    // Four bytes may also match across the border of two fields, so callers use numbers unlikely
    // to appear elsewhere. On a little-endian machine 211 is searched for as D3 00 00 00.
    const qsizetype at = bytes.indexOf(QByteArrayView(reinterpret_cast<const char *>(&pattern), 4));
    EXPECT_GE(at, 0);
    if (at >= 0)
        bytes.replace(at, 4, QByteArray(reinterpret_cast<const char *>(&replacement), 4));
    return bytes;
}

// Coordinates are added, subtracted and made into rectangles as ints: a record holding one far
// beyond any image is damaged and refused, before any of that arithmetic can overflow.
TEST(MeasureArchive, CoordinatesBeyondAnyImageAreRefused)
{
    const CImageInfo image = sceneImage();
    CDistanceMeasure distance(&image, 0, 10);
    drag(distance, {{123, 45}, {211, 67}});
    // Left, top, width and height are four different numbers, so each can be found and patched by
    // itself. The record holds the width 3001, not the right edge.
    CHorisontalParallelDistanceMeasure lines(&image, 0, nullptr, QRect(17, 19, 3001, 2003));
    CLabelMeasure objects(&image, 0, 0.0);
    objects.SetThresholds(150, 255);
    ASSERT_TRUE(objects.LabelImage(image, QRect(0, 0, image.GetWidth(), image.GetHeight())));

    // 1048576: a coordinate may reach it in either direction, and a width may be twice that, the
    // span from minus to plus the limit. Left 17 with width 2097152 still loads, so left and width
    // are bounded separately, and their sum stays far below the int maximum.
    constexpr qint32 limit = 1 << 20;
    // The cases sit on both sides of each border, plus the int extremes. The int minimum matters
    // by itself because negating it overflows, which would defeat a check based on the absolute
    // value.
    const struct
    {
        const char *what;
        QByteArray bytes;
        qint32 stored;
        qint32 replacement;
        bool loads;
    } cases[] = {
        {"point at the limit", store(distance), 211, limit, true},
        {"point at minus the limit", store(distance), 211, -limit, true},
        {"point beyond", store(distance), 211, limit + 1, false},
        {"point at the int maximum", store(distance), 211, std::numeric_limits<qint32>::max(), false},
        {"point at the int minimum", store(distance), 123, std::numeric_limits<qint32>::min(), false},
        {"rectangle left beyond", store(lines), 17, -limit - 1, false},
        {"rectangle width at twice the limit", store(lines), 3001, 2 * limit, true},
        {"rectangle width beyond", store(lines), 3001, std::numeric_limits<qint32>::max(), false},
        {"rectangle height negative", store(lines), 2003, -1, false},
        {"object box beyond", store(objects), 30, std::numeric_limits<qint32>::max(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        const std::unique_ptr<CMeasure> loaded = load(patchedInt(c.bytes, c.stored, c.replacement), &error);
        EXPECT_EQ(bool(loaded), c.loads) << error.toStdString();
        if (!c.loads) {
            // Asks for the cause as well, so that a record refused for some other reason does not
            // pass as a range check.
            EXPECT_TRUE(error.contains(QStringLiteral("out of range"))) << error.toStdString();
        }
    }
}

TEST(MeasureArchive, CloneKeepsTheIdentityAndLinks)
{
    const CImageInfo image = sceneImage();
    CVickersHardnessMeasure vickers(&image, 0, 500.0);
    // The clone must point at the very same image, not at a copy of it, as the address comparison
    // below shows.
    vickers.SetOriginalImage(&image);
    vickers.m_bTracking = true;
    std::unique_ptr<CMeasure> copy = vickers.Clone();
    auto *hardness = dynamic_cast<CVickersHardnessMeasure *>(copy.get());
    ASSERT_TRUE(hardness);
    EXPECT_EQ(hardness->GetUUID(), vickers.GetUUID());
    EXPECT_EQ(hardness->GetOriginalImage(), &image);
    EXPECT_TRUE(hardness->m_bTracking);
    // Each object has its own tracking identity for messages.
    EXPECT_NE(hardness->trackingToken(), vickers.trackingToken());
}

} // namespace
