// The converter of the foreign routine format (".rtn"): every known code's record in both layouts,
// the placement of the region of interest, the header checks, refused records and damaged files. The
// files are written here, field by field, from the format's layouts.

#include "FakeStepServices.h"
#include "HalvornWriter.h"
#include "TestEnvironment.h"
#include "routine/commands/BitplaneEditSteps.h"
#include "routine/commands/BitplaneSteps.h"
#include "routine/commands/CaptureSteps.h"
#include "routine/commands/FilterSteps.h"
#include "routine/commands/MeasureSteps.h"
#include "routine/commands/ProgramSteps.h"
#include "routine/commands/RoiSteps.h"
#include "routine/commands/ThresholdSteps.h"
#include "routine/editor/ConvertHalvornRoutine.h"
#include "routine/commands/StepCatalogue.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>
#include <set>

using halvorntest::Fields;
using halvorntest::Record;
using halvorntest::Writer;

namespace {

// The name from the step's class information, which the tests compare with the names written in
// their tables.
QString className(const CCmdObject &step)
{
    return QString::fromLatin1(step.classInfo().name);
}

// Throws instead of returning null, so a step of the wrong class ends the test with a message and
// no caller has to check a pointer. Derived classes pass too: the clear by feature case reads its
// CCmdClearByFeatureSize step as a CCmdMoveByFeatureSize.
template <class Step>
const Step &as(const CCmdObject &step)
{
    const auto *typed = dynamic_cast<const Step *>(&step);
    if (!typed)
        throw std::runtime_error("step of another class");
    return *typed;
}

// What one conversion left behind, held apart from the converter, which is gone when convert()
// returns. The steps belong to this object, so references taken from them are valid only as long
// as it lives.
struct Converted
{
    bool ok = false;
    std::vector<std::unique_ptr<CCmdObject>> steps;
    QStringList names;
    QString error;
    QStringList classes() const
    {
        QStringList list;
        for (const auto &step : steps)
            list << className(*step);
        return list;
    }
};

// The code page has to be set before ConvertBytes, because the header check and the texts depend
// on it. The results are read after a failure as well, since the tests also check that a refused
// file leaves no steps. The steps are held by unique pointers, so ownership passes from the
// converter to the result.
Converted convert(const QByteArray &bytes, int ansiCodePage = 1252)
{
    CConvertHalvornRoutine converter;
    converter.SetAnsiCodePage(ansiCodePage);
    Converted result;
    result.ok = converter.ConvertBytes(bytes);
    result.steps = converter.GetCommandList();
    result.names = converter.GetBitplaneNames();
    result.error = converter.GetError();
    return result;
}

// One record of the table: the code, its fields (written for the layout the writer has), the class
// and parameter text expected, and what else the step must hold. Layouts: both unless restricted.
struct Case
{
    const char *label;
    int code;
    // Called once for each layout the case runs in, with a writer of that layout. Functions whose
    // records differ between the layouts branch on w.old; the others rely on calls such as plane()
    // and field() to write the form the layout needs.
    Fields fields;
    const char *className; // nullptr: the code makes no step
    // A null QString() means that the text is not compared, while "" demands an empty text. The
    // two differ only in isNull(), so writing QString() where "" is meant would silently drop the
    // check.
    QString parameterText;
    // Runs last, after the class list and the parameter text, and only for a code that makes a
    // step.
    std::function<void(const CCmdObject &)> check = nullptr;
    // A restriction is needed where a record's values or its expected result hold for one layout
    // only, as with the radial grid, whose frame field is written for the new layout alone.
    enum Layouts { Both, OldOnly, NewOnly } layouts = Both;
};

// The common start of the morphology records. The expected texts show the kernel numbers: 0 is 3x3
// rectangular, 1 3x3 hexagonal, 2 5x5 octagon, 3 3x3 cross, 4 1x3 horizontal and 5 1x3 vertical.
// For example, (3, 0, 2) reads "Plane(3) with 3x3 rectangular kernel for 2 cycles". The delta
// records add a destination after these three values.
void kernelFields(Writer &w, int plane, int kernel, int cycles)
{
    w.plane(plane).field(kernel).field(cycles);
}

// Builds the table in two parts: the records written out one by one, then three loops for the code
// ranges that share a record form. plane() takes the number shown in the parameter text, so
// plane(1) is expected as "Plane(1)" in both layouts, although the old layout stores bitplanes
// from 0 and the new one from 1. Bitplanes written with word() or longValue() are the stored
// numbers themselves.
std::vector<Case> cases()
{
    using W = Writer;
    const auto none = [](W &) {};
    std::vector<Case> table = {
        {"restore", 1001, none, "CCmdRestoreImage", ""},
        {"freeze", 1002, none, "CCmdFreezeImage", ""},
        {"freeze with value", 1020, [](W &w) { w.field(77); }, "CCmdFreezeImage", ""},
        {"laplacian 1", 1003, none, "CCmdLaplacian1", ""},
        {"laplacian 2", 1004, none, "CCmdLaplacian2", ""},
        {"sharpening 1", 1005, none, "CCmdSharpening1", ""},
        {"sharpening 2", 1006, none, "CCmdSharpening2", ""},
        {"edge horizontal", 1007, none, "CCmdEdgeHorizontal", ""},
        {"edge vertical", 1008, none, "CCmdEdgeVertical", ""},
        {"sobel", 1012, none, "CCmdSobel", ""},
        {"prewitt", 1013, none, "CCmdPrewitt", ""},
        {"kirsch", 1014, none, "CCmdKirsch", ""},
        {"gradient", 1015, none, "CCmdGradient", ""},
        {"smooth", 1009, [](W &w) { w.field(3); }, "CCmdSmooth", "for 3 cycles"},
        {"smooth horizontal", 1010, [](W &w) { w.field(2); }, "CCmdSmoothHorizontal", "for 2 cycles"},
        {"smooth vertical", 1011, [](W &w) { w.field(4); }, "CCmdSmoothVertical", "for 4 cycles"},
        {"delineate", 1016, [](W &w) { w.field(5); }, "CCmdDelineate", "for 5 cycles"},
        {"medium", 1017, [](W &w) { w.field(6); }, "CCmdMedium", "for 6 cycles"},
        {"minimum", 1018, [](W &w) { w.field(7); }, "CCmdMinimum", "for 7 cycles"},
        {"maximum", 1019, [](W &w) { w.field(8); }, "CCmdMaximum", "for 8 cycles"},
        {"erode", 1022, [](W &w) { w.field(9); }, "CCmdErode", "for 9 cycles"},
        {"dilate", 1023, [](W &w) { w.field(10); }, "CCmdDilate", "for 10 cycles"},
        {"thin", 1024, [](W &w) { w.field(11); }, "CCmdThin", "for 11 cycles"},
        {"thicken", 1025, [](W &w) { w.field(12); }, "CCmdThicken", "for 12 cycles"},
        {"convolve", 1029,
         [](W &w) {
             // 3 x 2 kernel, divisor 16, absolute value; then three values not used.
             if (w.old)
                 w.word(3).word(2).longValue(16).word(1).word(0).word(0).longValue(0);
             else
                 w.longValue(3).longValue(2).longValue(16).longValue(1).longValue(0).longValue(0).longValue(0);
             // Six coefficients for the 3 x 2 kernel, one signed byte each: ff is -1, fe is -2, 7f
             // is 127 and 80 is -128. The last two are the ends of the range, so reading them as
             // unsigned or narrowing them wrongly would show.
             w.bytes(QByteArray::fromHex("01 ff 02 fe 7f 80"));
         },
         "CCmdConvolve", "3x2, absolute value, Normalization 16",
         [](const CCmdObject &step) {
             // GetKernel() is reached through a const_cast because the check receives the step as
             // const. The kernel is kept in a local object, and the checks below look at that.
             CFilterConvolveObj kernel = const_cast<CCmdConvolve &>(as<CCmdConvolve>(step)).GetKernel();
             EXPECT_EQ(kernel.GetWidth(), 3);
             EXPECT_EQ(kernel.GetHeight(), 2);
             EXPECT_EQ(kernel.GetDivisor(), 16);
             EXPECT_EQ(kernel.IsAbsolute(), 1);
             // Row by row, top first.
             EXPECT_EQ(kernel.GetCoefficient(0, 0), 1);
             // The first argument is the column and the second the row: the second byte of the
             // record, ff, is column 1 of row 0.
             EXPECT_EQ(kernel.GetCoefficient(1, 0), -1);
             EXPECT_EQ(kernel.GetCoefficient(2, 0), 2);
             EXPECT_EQ(kernel.GetCoefficient(0, 1), -2);
             EXPECT_EQ(kernel.GetCoefficient(1, 1), 127);
             EXPECT_EQ(kernel.GetCoefficient(2, 1), -128);
         }},
        {"lookup table", 1030,
         [](W &w) { w.longValue(1).longValue(3).longValue(1).longValue(2).longValue(3).longValue(4).longValue(5).longValue(6); },
         "CCmdLUT", stepcatalogue::MakeStep("CCmdLUT")->GetParameterText(),
         [](const CCmdObject &step) {
             // The record holds a value, the count 3 and two values for each entry, six in all.
             // The step made from it must equal a new one from the catalogue. SetConfigured() is
             // needed on the new step because a converted step is already configured.
             std::unique_ptr<CCmdObject> fresh = stepcatalogue::MakeStep("CCmdLUT");
             fresh->SetConfigured();
             EXPECT_EQ(step.Dump(), fresh->Dump()) << "the table's values are not used";
         }},
        {"threshold intensity old", 2001,
         [](W &w) {
             // Bitplanes 3 and 5; bitplane 6 given with a low of -1 stays off.
             w.word(3).word(2).word(4).word(5).word(40).word(10).word(0xFFFF).word(200).word(90).word(9);
         },
         "CCmdThresholdBW", "(0-128) to Plane(1). (40-200) to Plane(3). (10-90) to Plane(5). ",
         [](const CCmdObject &step) {
             // The old record is a count, then all bitplanes, then all lows, then all highs.
             // Stored bitplane 2 therefore pairs with 40 and 200, and 4 with 10 and 90. The low
             // 0xFFFF reads as -1. Mask bits count from bitplane 1 at bit 0, so 0b10101 is
             // bitplanes 1, 3 and 5; bitplane 1 with 0-128 is not in the record and comes from the
             // step itself.
             EXPECT_EQ(as<CCmdThresholdBW>(step).GetBitplaneMask(), 0b10101);
             EXPECT_EQ(as<CCmdThresholdBW>(step).GetDialogState(), 0);
             EXPECT_FALSE(step.IsAlwaysEdit());
         },
         Case::OldOnly},
        {"threshold intensity new", 2001,
         [](W &w) {
             // The new record has no count: it gives a low and high pair for each of the 16
             // bitplanes in order, with -1 for those not given. A single -1 in the pair is enough,
             // as index 6 shows with 30 and -1.
             for (int i = 0; i < 16; ++i) {
                 if (i == 2)
                     w.longValue(40).longValue(200);
                 else if (i == 15)
                     w.longValue(5).longValue(250);
                 else if (i == 6)
                     w.longValue(30).longValue(-1); // a -1 leaves the bitplane as it was
                 else
                     w.longValue(-1).longValue(-1);
             }
             // Two values close the record. The second, 7, is expected back as the dialog state.
             w.longValue(99).longValue(7);
         },
         "CCmdThresholdBW", "(0-128) to Plane(1). (40-200) to Plane(3). (5-250) to Plane(16). ",
         [](const CCmdObject &step) {
             // 0x8005 has bits 0, 2 and 15 set, for bitplanes 1, 3 and 16. Bit 6 stays clear
             // because of the -1 in that pair.
             EXPECT_EQ(as<CCmdThresholdBW>(step).GetBitplaneMask(), 0x8005);
             EXPECT_EQ(as<CCmdThresholdBW>(step).GetDialogState(), 7);
         },
         Case::NewOnly},
        {"threshold intensity always edited", 6004,
         [](W &w) {
             // Both forms describe the same threshold. The old one gives one entry, stored
             // bitplane 1 with 20 and 30; the new one puts the same pair at index 1 of its 16.
             // Either way the text names Plane(2), beside the step's own entry for Plane(1).
             if (w.old)
                 w.word(1).word(1).word(20).word(30);
             else {
                 for (int i = 0; i < 16; ++i)
                     w.longValue(i == 1 ? 20 : -1).longValue(i == 1 ? 30 : -1);
                 w.longValue(0).longValue(3);
             }
         },
         "CCmdThresholdBW", "(0-128) to Plane(1). (20-30) to Plane(2). ",
         [](const CCmdObject &step) { EXPECT_TRUE(step.IsAlwaysEdit()); }},
        {"threshold HLS", 6006,
         [](W &w) { w.longValue(4).longValue(10).longValue(20).longValue(30).longValue(40).longValue(50).longValue(60).longValue(0); },
         "CCmdThresholdHLS", "H=(30-40), L=(50-60), S=(10-20) to Plane(5)",
         [](const CCmdObject &step) { EXPECT_FALSE(step.IsAlwaysEdit()); }},
        {"threshold HLS always edited", 6007,
         [](W &w) { w.longValue(0).longValue(1).longValue(2).longValue(3).longValue(4).longValue(5).longValue(6).longValue(0); },
         "CCmdThresholdHLS", "H=(3-4), L=(5-6), S=(1-2) to Plane(1)",
         [](const CCmdObject &step) { EXPECT_TRUE(step.IsAlwaysEdit()); }},
        {"threshold RGB", 6008,
         [](W &w) { w.longValue(2).longValue(11).longValue(12).longValue(21).longValue(22).longValue(31).longValue(32).longValue(0); },
         "CCmdThresholdRGB", "R=(11-12), G=(21-22), B=(31-32) to Plane(3)",
         [](const CCmdObject &step) {
             // The pairs of this record come in the order red, green, blue, as the text shows
             // them. The HLS records above differ: their pairs are S, H, L, so 10-20, 30-40, 50-60
             // reads "H=(30-40), L=(50-60), S=(10-20)". The bitplane in front counts from 0 in
             // both layouts, so 2 is Plane(3).
             const auto &rgb = as<CCmdThresholdRGB>(step);
             EXPECT_EQ(rgb.m_values.blueHigh, 32);
             EXPECT_EQ(rgb.m_values.redLow, 11);
         }},
        {"threshold RGB 6009", 6009,
         [](W &w) { w.longValue(15).longValue(1).longValue(2).longValue(3).longValue(4).longValue(5).longValue(6).longValue(0); },
         "CCmdThresholdRGB", "R=(1-2), G=(3-4), B=(5-6) to Plane(16)"},
        {"logical operators", 3001, [](W &w) { w.plane(1).plane(2).field(1).plane(3); }, "CCmdBitplaneBinaryBoolean",
         "Plane(1) AND Plane(2) to Plane(3)"},
        {"move by chord size", 3002, [](W &w) { w.plane(1).plane(4).field(5).field(9); }, "CCmdBitplaneMoveByChordSize",
         "Plane(1) to Plane(4), size (5 x 9)"},
        {"clear by chord size", 3002, [](W &w) { w.plane(1).none().field(5).field(9); }, "CCmdBitplaneClearByChordSize",
         "Plane(1), size (5 x 9)",
         [](const CCmdObject &step) { EXPECT_EQ(as<CRegisteredBitplaneCmd>(step).GetNumber("destination"), -1); }},
        {"move by pixel size", 3020, [](W &w) { w.plane(16).plane(2).field(3).field(4); }, "CCmdBitplaneMoveByPixelSize",
         "Plane(16) to Plane(2), size (3 x 4)"},
        {"clear by pixel size", 3020, [](W &w) { w.plane(2).none().field(3).field(4); }, "CCmdBitplaneClearByPixelSize",
         "Plane(2), size (3 x 4)"},
        {"clear bitplane", 3003,
         [](W &w) {
             // The old record lists bitplanes after a count; the new one has a flag for each of
             // the 16. Both name the stored bitplanes 4 and 6, and the step takes only one of
             // them: 4, shown as Plane(5), although 6 stands first in the old list.
             if (w.old)
                 w.word(3).word(20).word(6).word(4); // 20 is no bitplane: ignored
             else
                 for (int i = 0; i < 16; ++i)
                     w.longValue(i == 4 || i == 6 ? 1 : 0);
         },
         "CCmdBitplaneClear", "Plane(5)"},
        {"clear bitplane none given", 3034,
         [](W &w) {
             // With no bitplane given a step is still made, and it works on Plane(1).
             if (w.old)
                 w.word(0);
             else
                 for (int i = 0; i < 16; ++i)
                     w.longValue(0);
         },
         "CCmdBitplaneClear", "Plane(1)"},
        {"convex hull", 3004, [](W &w) { kernelFields(w, 2, 1, 4); }, "CCmdBitplaneConvexHull",
         "Plane(2) with 3x3 hexagonal kernel for 4 cycles"},
        {"dilate", 3006, [](W &w) { kernelFields(w, 3, 0, 2); }, "CCmdBitplaneDilate",
         "Plane(3) with 3x3 rectangular kernel for 2 cycles"},
        {"erode", 3008, [](W &w) { kernelFields(w, 4, 2, 1); }, "CCmdBitplaneErode",
         "Plane(4) with 5x5 octagon kernel for 1 cycles"},
        {"close", 3029, [](W &w) { kernelFields(w, 5, 3, 6); }, "CCmdBitplaneClose",
         "Plane(5) with 3x3 cross kernel for 6 cycles"},
        {"open", 3030, [](W &w) { kernelFields(w, 6, 4, 7); }, "CCmdBitplaneOpen",
         "Plane(6) with 1x3 horizontal kernel for 7 cycles"},
        {"prune", 3014, [](W &w) { kernelFields(w, 7, 5, 3); }, "CCmdBitplanePrune",
         "Plane(7) with 1x3 vertical kernel for 3 cycles"},
        {"thick", 3018, [](W &w) { kernelFields(w, 8, 1, 2); }, "CCmdBitplaneThick",
         "Plane(8) with 3x3 hexagonal kernel for 2 cycles"},
        {"thin", 3019, [](W &w) { kernelFields(w, 9, 1, 5); }, "CCmdBitplaneThin",
         "Plane(9) with 3x3 hexagonal kernel for 5 cycles"},
        {"thin to end", 3019, [](W &w) { kernelFields(w, 9, 0, w.old ? 0 : -1); }, "CCmdBitplaneThin",
         "Plane(9) with 3x3 rectangular kernel to end"},
        {"copy", 3005, [](W &w) { w.plane(1).plane(2); }, "CCmdBitplaneCopy", "Plane(1) to Plane(2) "},
        {"invert", 3012, [](W &w) { w.plane(3).plane(4); }, "CCmdBitplaneInvert", "Plane(3) to Plane(4)"},
        {"fill", 3009, [](W &w) { w.plane(5); }, "CCmdBitplaneFill", "Plane(5)"},
        {"separate", 3017, [](W &w) { w.plane(6); }, "CCmdBitplaneSeparate", "Plane(6)"},
        {"boundary fill", 3031, [](W &w) { w.plane(7); }, "CCmdBitplaneBoundaryFill", "Plane(7)"},
        {"border elimination", 3032, [](W &w) { w.plane(8); }, "CCmdBitplaneBorderElimination", "Plane(8)",
         [](const CCmdObject &step) {
             // The record holds a bitplane and nothing about edges, so the converted step has to
             // have all four of them on.
             const auto &border = as<CRegisteredBitplaneCmd>(step);
             for (const char *edge : {"top", "right", "bottom", "left"})
                 EXPECT_EQ(border.GetNumber(edge), 1) << edge;
         }},
        {"square grid", 3010, [](W &w) { w.plane(2).field(3).field(4).field(1); }, "CCmdSquareGrid",
         "Plane(2), (4 x 3) with frame"},
        {"radial grid old", 3033, [](W &w) { w.plane(1).field(2).field(4); }, "CCmdRadialGrid",
         "Plane(1), 2 circle(s) and 4 diagonal line(s) ", nullptr, Case::OldOnly},
        {"radial grid new", 3033, [](W &w) { w.plane(1).field(2).field(4).field(1); }, "CCmdRadialGrid",
         "Plane(1), 2 circle(s) and 4 diagonal line(s) , extend to frame", nullptr, Case::NewOnly},
        {"move by intersection", 3011, [](W &w) { w.plane(1).plane(2).plane(3); }, "CCmdMoveByIntersection",
         "Plane(1) intersected by Plane(2) to Plane(3)"},
        {"clear by intersection", 3011, [](W &w) { w.plane(1).plane(2).none(); }, "CCmdClearByIntersection",
         "Plane(1) intersected by Plane(2)",
         [](const CCmdObject &step) { EXPECT_EQ(as<CRegisteredBitplaneCmd>(step).GetNumber("destination"), -1); }},
        {"seed", 3016, [](W &w) { w.plane(4).field(2); }, "CCmdBitplaneSeed",
         "Plane(4) with 5x5 octagon kernel for 1 cycles"},
        {"delta convex hull", 3023, [](W &w) { kernelFields(w, 1, 3, 2); w.plane(2); }, "CCmdBitplaneDeltaConvexHull",
         "Plane(1) to Plane(2) with 3x3 cross kernel for 2 cycles"},
        {"delta dilate", 3024, [](W &w) { kernelFields(w, 3, 1, 4); w.plane(5); }, "CCmdBitplaneDeltaDilate",
         "Plane(3) to Plane(5) with 3x3 hexagonal kernel for 4 cycles"},
        {"delta erode", 3025, [](W &w) { kernelFields(w, 6, 0, 1); w.plane(7); }, "CCmdBitplaneDeltaErode",
         "Plane(6) to Plane(7) with 3x3 rectangular kernel for 1 cycles"},
        {"delta prune", 3026, [](W &w) { kernelFields(w, 1, 1, 0); w.plane(2); }, "CCmdBitplaneDeltaPrune",
         "Plane(1) to Plane(2) with 3x3 hexagonal kernel for 1 cycles"},
        {"delta thick", 3027, [](W &w) { kernelFields(w, 2, 1, 3); w.plane(3); }, "CCmdBitplaneDeltaThick",
         "Plane(2) to Plane(3) with 3x3 hexagonal kernel for 3 cycles"},
        {"delta thin to end", 3028, [](W &w) { kernelFields(w, 3, 3, -1); w.plane(4); }, "CCmdBitplaneDeltaThin",
         "Plane(3) to Plane(4) with 3x3 cross kernel to end", nullptr, Case::NewOnly},
        {"delta thin without destination", 3028, [](W &w) { kernelFields(w, 3, 3, 2); w.none(); },
         "CCmdBitplaneDeltaThin", "Plane(3) to  with 3x3 cross kernel for 2 cycles",
         [](const CCmdObject &step) { EXPECT_EQ(as<CRegisteredBitplaneCmd>(step).GetNumber("destination"), -1); }},
        {"move by feature old", 4005,
         [](W &w) {
             // Source, three values of which the last is the feature, a value, destination, limits,
             // limit bits 0b111101 and the unit.
             w.plane(2).word(3).word(9).word(9).word(4).word(0).plane(6).real(1.5).real(7.25).word(0x3D).word(3);
         },
         "CCmdMoveByFeatureSize", QString(),
         [](const CCmdObject &step) {
             // The members count bitplanes from 0, so plane(2) becomes source 1 and plane(6)
             // destination 5. The count 3 is followed by 9, 9 and 4, of which only the last is
             // kept as the feature. In this layout the minimum stands before the maximum.
             const auto &feature = as<CCmdMoveByFeatureSize>(step);
             EXPECT_EQ(feature.m_nSource, 1);
             EXPECT_EQ(feature.m_nDestination, 5);
             EXPECT_EQ(feature.m_nFeature, 4);
             EXPECT_EQ(feature.m_dMinimum, 1.5);
             EXPECT_EQ(feature.m_dMaximum, 7.25);
             // (b & 3) | (b & 0xC) << 2 | (b & 0x30) << 4 of 0x3D: 1 | 0x30 | 0x300.
             EXPECT_EQ(feature.m_nLimitType, 0x331);
             EXPECT_EQ(feature.m_nLimitUnit, 3);
         },
         Case::OldOnly},
        {"clear by feature old", 4005,
         [](W &w) { w.plane(1).word(1).word(12).word(0).none().real(0.5).real(2.0).word(1).word(0); },
         "CCmdClearByFeatureSize", QString(),
         [](const CCmdObject &step) {
             // A record without a destination becomes the clear step, which is read here through
             // the move class. Its destination is -1, and the single feature value 12 is the last
             // of a list of one.
             const auto &feature = as<CCmdMoveByFeatureSize>(step);
             EXPECT_EQ(feature.m_nDestination, -1);
             EXPECT_EQ(feature.m_nFeature, 12);
             EXPECT_EQ(feature.m_nLimitType, 1);
             EXPECT_TRUE(step.GetParameterText().startsWith(QStringLiteral("Plane(1), "))) << qPrintable(step.GetParameterText());
         },
         Case::OldOnly},
        {"move by feature new", 4005,
         [](W &w) { w.plane(3).plane(4).longValue(7).longValue(2).real(9.5).real(0.25).longValue(1); },
         "CCmdMoveByFeatureSize", QString(),
         [](const CCmdObject &step) {
             // The new record has no feature list and swaps the limits: the maximum 9.5 comes
             // before the minimum 0.25. The limit type 2 is taken as it stands, without the bit
             // shifting of the old layout. Reading the limits in the old order would exchange them
             // without any error.
             const auto &feature = as<CCmdMoveByFeatureSize>(step);
             EXPECT_EQ(feature.m_nSource, 2);
             EXPECT_EQ(feature.m_nDestination, 3);
             EXPECT_EQ(feature.m_nFeature, 7);
             EXPECT_EQ(feature.m_nLimitType, 2);
             EXPECT_EQ(feature.m_dMaximum, 9.5);
             EXPECT_EQ(feature.m_dMinimum, 0.25);
             EXPECT_EQ(feature.m_nLimitUnit, 1);
             EXPECT_TRUE(step.GetParameterText().startsWith(QStringLiteral("Plane(3) to Plane(4), ")))
                 << qPrintable(step.GetParameterText());
         },
         Case::NewOnly},
        {"object measure old", 4001, [](W &w) { w.plane(3).word(3).word(0).word(5).word(26).word(0); },
         "CCmdObjectMeasure", "On Plane(3) measure: Area, Convex perimeter, Blue intensity",
         [](const CCmdObject &step) {
             // After the bitplane come the count 3 and the features 0, 5 and 26, which index
             // m_bCalculate directly. One more word follows the list and must be read too, or the
             // next record would start one word early. The mask 0b100 is bit 2, for Plane(3).
             const auto &measure = as<CCmdObjectMeasure>(step);
             EXPECT_EQ(measure.m_nBitplaneMask, 0b100);
             CBitplaneObjectMeasureSettings expected;
             expected.m_bCalculate[0] = expected.m_bCalculate[5] = expected.m_bCalculate[26] = 1;
             EXPECT_TRUE(measure.m_objectSettings == expected);
         },
         Case::OldOnly},
        {"object measure new", 4001,
         [](W &w) {
             // Two features with their blocks, and a code of no feature without one.
             w.plane(2).longValue(3).longValue(16101);
             // Each known feature code is followed by its block, while the unknown 99 has none. A
             // converter that looked for a block after 99 would read the next code as part of it
             // and lose its place.
             halvorntest::featureBlock(w);
             w.longValue(99).longValue(16127);
             halvorntest::featureBlock(w);
         },
         "CCmdObjectMeasure", "On Plane(2) measure: Area, Blue intensity",
         [](const CCmdObject &step) {
             // Features are numbered from 16101 in the new layout, so 16101 is index 0 and 16127
             // is index 26. The code 99 adds nothing to the settings.
             const auto &measure = as<CCmdObjectMeasure>(step);
             EXPECT_EQ(measure.m_nBitplaneMask, 0b10);
             CBitplaneObjectMeasureSettings expected;
             expected.m_bCalculate[0] = expected.m_bCalculate[26] = 1;
             EXPECT_TRUE(measure.m_objectSettings == expected);
         },
         Case::NewOnly},
        {"field measure old", 4002, [](W &w) { w.plane(16).word(2).word(0).word(17); }, "CCmdFieldMeasure",
         "On Plane(16) measure: Total area, Blue intensity",
         [](const CCmdObject &step) {
             // The list has its count and its two features, with no word after it, unlike the
             // object record of this layout. Plane(16) is the highest bitplane and gives bit 15 of
             // the mask, 0x8000.
             const auto &measure = as<CCmdFieldMeasure>(step);
             EXPECT_EQ(measure.m_nBitplaneMask, 0x8000);
             CBitplaneFieldMeasureSettings expected;
             expected.m_bCalculate[0] = expected.m_bCalculate[17] = 1;
             EXPECT_TRUE(measure.m_fieldSettings == expected);
         },
         Case::OldOnly},
        {"field measure new", 4002,
         [](W &w) {
             // Field features are numbered from 16001, so 16004 is index 3, the average area, and
             // 16018 is index 17, the blue intensity.
             w.plane(1).longValue(2).longValue(16004);
             halvorntest::featureBlock(w);
             w.longValue(16018);
             halvorntest::featureBlock(w);
         },
         "CCmdFieldMeasure", "On Plane(1) measure: Average area, Blue intensity",
         [](const CCmdObject &step) {
             const auto &measure = as<CCmdFieldMeasure>(step);
             EXPECT_EQ(measure.m_nBitplaneMask, 0x1);
             CBitplaneFieldMeasureSettings expected;
             expected.m_bCalculate[3] = expected.m_bCalculate[17] = 1;
             EXPECT_TRUE(measure.m_fieldSettings == expected);
         },
         Case::NewOnly},
        {"relative area", 4003,
         [](W &w) {
             // The third entry, 40, is no bitplane and is left out, so the text names only
             // Plane(1) and Plane(3).
             if (w.old) {
                 w.word(3).word(0).word(2).word(40);
             } else {
                 // The new layout has 17 flags, one more than there are bitplanes. The last is set
                 // here on purpose and must not appear in the text. A feature block follows the
                 // flags and has to be read past.
                 for (int i = 0; i < 17; ++i)
                     w.longValue(i == 0 || i == 2 || i == 16 ? 1 : 0);
                 halvorntest::featureBlock(w);
             }
         },
         "CCmdRelativeBitplaneAreaMeasure", "Plane(1), Plane(3) relative to ROI area"},
        {"relative area with reference", 4004,
         [](W &w) {
             // One bitplane in the list, stored as 1, and then the reference, stored as 5:
             // Plane(2) relative to Plane(6).
             if (w.old) {
                 w.word(1).word(1).word(5);
             } else {
                 for (int i = 0; i < 17; ++i)
                     w.longValue(i == 1 ? 1 : 0);
                 // A second row of 17 flags gives the reference. Two of them are set, 5 and 9, and
                 // the lower one is expected, Plane(6), the same as in the old form of the record.
                 for (int i = 0; i < 17; ++i)
                     w.longValue(i == 5 || i == 9 ? 1 : 0);
                 halvorntest::featureBlock(w);
             }
         },
         "CCmdRelativeBitplaneAreaMeasure", "Plane(2) relative to Plane(6)"},
        {"relative area, reference no bitplane", 4004, [](W &w) { w.word(1).word(1).word(16); },
         "CCmdRelativeBitplaneAreaMeasure", "Plane(2) relative to ROI area", nullptr, Case::OldOnly},
        {"region of interest", 5001, [](W &w) { w.signedField(-5).signedField(10).signedField(300).signedField(200); },
         "CCmdRectangularROI", "(-5,10) to (300,200)",
         [](const CCmdObject &step) {
             // The rectangle step reading the saved routine gives, not a setup step that does nothing.
             const auto &roi = as<CCmdRectangularROI>(step);
             // Both corners are compared at once. The left edge of -5 shows that the coordinates
             // are read as signed in both layouts, where the old one stores them in fewer bytes.
             EXPECT_EQ(QRect(QPoint(roi.m_nLeft, roi.m_nTop), QPoint(roi.m_nRight, roi.m_nBottom)),
                       QRect(QPoint(-5, 10), QPoint(300, 200)));
         }},
        {"comment", 6002, [](W &w) { w.text("Check the etch\xe9"); }, "CCmdComment", QString(),
         [](const CCmdObject &step) { EXPECT_EQ(step.GetComment(), QString::fromUtf8("Check the etch\xc3\xa9")); }},
        {"bitplane edit", 6003, [](W &w) { w.text("Remove scratches"); }, "CCmdBitplaneEdit", QString(),
         [](const CCmdObject &step) { EXPECT_EQ(step.GetComment(), QStringLiteral("Remove scratches")); }},
        {"load image", 6005,
         [](W &w) {
             // The new layout carries a second text that the step does not use. It must still be
             // read, since the next record starts right after it.
             w.text("C:\\images\\grain.tif");
             if (!w.old)
                 w.counted("second text");
         },
         "CCmdLoadImage", "C:\\images\\grain.tif"},
        {"no step 6001", 6001, none, nullptr, QString()},
        {"no step 6010", 6010, [](W &w) { w.counted("not used"); }, nullptr, QString()},
        {"no step 6011", 6011, none, nullptr, QString()},
        {"no step 6012", 6012, none, nullptr, QString()},
    };
    // The ranges: each code as its first code. The feature names as the measurement services list them.
    static const char *const fieldFeatures[] = {
        "Total area", "Area fraction", "Average ASTM E-112 96", "Average area", "No of objects",
        "Mean horisontal chord", "Mean vertical chord", "Anisotropy", "Total perimeter",
        "No of horisontal intercepts", "No of vertical intercepts", "Density", "Intensity",
        "Average circular diameter", "Average spherical diameter", "Red intensity", "Green intensity",
        "Blue intensity"};
    // The position in the list is the feature's index, which is its code less 16101: "Convex
    // perimeter" at index 5 belongs to 16106. The 27 names match the 27 codes of the loop below,
    // so the order must not change.
    static const char *const objectFeatures[] = {
        "Area", "Aspect ratio", "ASTM E-112 96", "Breadth", "Compactness", "Convex perimeter", "Intensity",
        "Circular diameter", "Spherical diameter", "0 Degree Feret", "45 Degree Feret", "90 Degree Feret",
        "135 Degree Feret", "Average Feret diameter", "Maximum Feret length", "Orientation", "Perimeter",
        "Roughness", "Sphericity", "String length", "String width", "Width", "Center of gravity (x)",
        "Center of gravity (y)", "Red intensity", "Green intensity", "Blue intensity"};
    // Makes one case for each of the 18 field feature codes used as the record's own code. The
    // record also lists that code as its single feature, so 16004 expects "Average area" and index
    // 3. The loop variable is captured by value because the functions run long after the loop has
    // ended.
    for (int code = 16001; code <= 16018; ++code)
        table.push_back({"field measure range", code,
                         [code](W &w) {
                             w.plane(2).longValue(1).longValue(code);
                             halvorntest::featureBlock(w);
                         },
                         "CCmdFieldMeasure",
                         QStringLiteral("On Plane(2) measure: ") + QLatin1String(fieldFeatures[code - 16001]),
                         [code](const CCmdObject &step) {
                             CBitplaneFieldMeasureSettings expected;
                             expected.m_bCalculate[std::size_t(code - 16001)] = 1;
                             EXPECT_TRUE(as<CCmdFieldMeasure>(step).m_fieldSettings == expected);
                         },
                         Case::NewOnly});
    // The same for the 27 object feature codes. The bitplane is 4 here, so the mask expected below
    // is bit 3, 0b1000.
    for (int code = 16101; code <= 16127; ++code)
        table.push_back({"object measure range", code,
                         [code](W &w) {
                             w.plane(4).longValue(1).longValue(code);
                             halvorntest::featureBlock(w);
                         },
                         "CCmdObjectMeasure",
                         QStringLiteral("On Plane(4) measure: ") + QLatin1String(objectFeatures[code - 16101]),
                         [code](const CCmdObject &step) {
                             CBitplaneObjectMeasureSettings expected;
                             expected.m_bCalculate[std::size_t(code - 16101)] = 1;
                             EXPECT_TRUE(as<CCmdObjectMeasure>(step).m_objectSettings == expected);
                             EXPECT_EQ(as<CCmdObjectMeasure>(step).m_nBitplaneMask, 0b1000);
                         },
                         Case::NewOnly});
    // In this range the feature comes from the record, not from its code: all 24 codes carry the
    // feature 3 and all expect 3.
    for (int code = 16301; code <= 16324; ++code)
        table.push_back({"move by feature range", code,
                         [](W &w) { w.plane(1).plane(2).longValue(3).longValue(0).real(2.0).real(1.0).longValue(0); },
                         "CCmdMoveByFeatureSize", QString(),
                         [](const CCmdObject &step) {
                             EXPECT_EQ(as<CCmdMoveByFeatureSize>(step).m_nFeature, 3);
                             EXPECT_EQ(as<CCmdMoveByFeatureSize>(step).m_nDestination, 1);
                         },
                         Case::NewOnly});
    return table;
}

// A case without a restriction runs in both layouts; a restricted one runs only where the flag
// matches its layout.
bool runsIn(const Case &c, bool old)
{
    return c.layouts == Case::Both || (old ? c.layouts == Case::OldOnly : c.layouts == Case::NewOnly);
}

class ConvertHalvornRoutineTest : public ::testing::Test
{
protected:
    // Made anew for each test and kept until its end, so the fake services are there both while
    // steps are converted and while their texts and settings are read.
    FakeStepServices services;
};

} // namespace

TEST_F(ConvertHalvornRoutineTest, KnownCodesAreTheTableOf143)
{
    // Walked independently of the converter's own table: the ranges written out by hand.
    std::vector<int> known;
    // The range sizes add up to the total: 20 + 4 + 2 + 1 + 6 + 5 + 1 + 5 + 12 + 5 + 1 + 12 + 18 +
    // 27 + 24 = 143.
    const std::vector<std::pair<int, int>> ranges = {{1001, 1020}, {1022, 1025}, {1029, 1030}, {2001, 2001},
                                                     {3001, 3006}, {3008, 3012}, {3014, 3014}, {3016, 3020},
                                                     {3023, 3034}, {4001, 4005}, {5001, 5001}, {6001, 6012},
                                                     {16001, 16018}, {16101, 16127}, {16301, 16324}};
    for (const auto &[first, last] : ranges)
        for (int code = first; code <= last; ++code)
            known.push_back(code);
    ASSERT_EQ(known.size(), 143u);
    // MapCode gives the position of a code among the known ones in ascending order. So 1001 is 0,
    // 1022 is 20, because 1021 is left out, and 2001 is 26.
    for (std::size_t i = 0; i < known.size(); ++i)
        EXPECT_EQ(CConvertHalvornRoutine::MapCode(known[i]), int(i)) << known[i];
    // Mostly the codes just outside the ranges, where an error of one would show. Each gives 143,
    // one past the last position. 5002 is among them although the old layout converts it, so that
    // record is not found through this table.
    for (int code : {0, 1000, 1021, 1026, 1031, 2002, 3007, 3013, 3015, 3021, 3035, 4006, 5002, 6013, 16000, 16019,
                     16100, 16128, 16300, 16325, -1, 65535})
        EXPECT_EQ(CConvertHalvornRoutine::MapCode(code), 143) << code;
}

TEST_F(ConvertHalvornRoutineTest, EveryKnownCodeConvertsInBothLayouts)
{
    // Collects the codes that really ran, so a case that fits neither layout would not count for
    // the check at the end.
    std::set<int> covered;
    for (const Case &c : cases()) {
        for (bool old : {true, false}) {
            if (!runsIn(c, old))
                continue;
            covered.insert(c.code);
            SCOPED_TRACE(::testing::Message() << c.label << " code " << c.code << (old ? " old" : " new"));
            const Record record{c.code, c.fields};
            // A capture step first, so the region of interest of the new layout lands after it; the
            // record; a restore step after it shows that the record was read to its end.
            const std::vector<Record> records{{1002, nullptr}, record, {1001, nullptr}};
            const Converted result = old ? convert(halvorntest::oldFile(records)) : convert(halvorntest::newFile(records));
            ASSERT_TRUE(result.ok) << qPrintable(result.error);
            // The classes expected in order. The new layout always adds a region of interest,
            // which comes right after the freeze step because that is the first capture step. A
            // code that makes no step leaves only the steps around it.
            QStringList expected{"CCmdFreezeImage"};
            if (!old)
                expected << "CCmdRectangularROI";
            if (c.className)
                expected << QString::fromLatin1(c.className);
            expected << "CCmdRestoreImage";
            // Has to stop the test on a difference, because the step under test is then taken by
            // its position.
            ASSERT_EQ(result.classes(), expected);
            for (const auto &step : result.steps)
                EXPECT_TRUE(step->IsConfigured()) << qPrintable(className(*step));
            if (!c.className)
                continue;
            // The added region of interest moves the step one place: it is at index 1 in the old
            // layout and at index 2 in the new one.
            const CCmdObject &step = *result.steps[old ? 1 : 2];
            if (!c.parameterText.isNull()) {
                EXPECT_EQ(step.GetParameterText(), c.parameterText);
            }
            if (c.check)
                c.check(step);
        }
    }
    // Goes over the numbers instead of the table, so a code added to the converter without a case
    // here is reported. The limit lies above the highest known code, 16324.
    for (int code = 0; code < 20000; ++code) {
        if (CConvertHalvornRoutine::MapCode(code) < CConvertHalvornRoutine::KnownCodeCount) {
            EXPECT_TRUE(covered.count(code)) << "no case for code " << code;
        }
    }
}

TEST_F(ConvertHalvornRoutineTest, CyclesOfPruneThickAndThinByLayout)
{
    struct Row
    {
        int code;
        bool old;
        int cycles;
        int expectedCycles;
        int expectedToEnd;
    };
    // In the old layout 0 cycles means "to end" for 3018 and 3019, but one plain cycle for 3014
    // and for the delta codes 3026 and 3027. In the new layout -1 means "to end" and other values
    // below 1, such as 0 and -5, give one cycle. The cycle number is 1 even when the step runs to
    // the end, so "toEnd" has to be looked at as well.
    const Row rows[] = {
        {3014, true, 0, 1, 0},   {3018, true, 0, 1, 1},   {3019, true, 0, 1, 1},  {3014, true, 4, 4, 0},
        {3014, false, -1, 1, 1}, {3014, false, 0, 1, 0},  {3018, false, -5, 1, 0}, {3019, false, 6, 6, 0},
        {3026, true, 0, 1, 0},   {3027, true, 0, 1, 0},   {3028, false, -1, 1, 1}, {3027, false, 0, 1, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(::testing::Message() << row.code << (row.old ? " old " : " new ") << row.cycles);
        // The delta codes in the table start at 3026 and have a destination after the cycles.
        // Without it the converter would read past the record.
        const bool delta = row.code >= 3026;
        const Fields fields = [&](Writer &w) {
            kernelFields(w, 2, 1, row.cycles);
            if (delta)
                w.plane(3);
        };
        const Converted result = row.old ? convert(halvorntest::oldFile({{row.code, fields}}))
                                         : convert(halvorntest::newFile({{row.code, fields}}));
        ASSERT_TRUE(result.ok);
        // Index 0 holds the step in both layouts: none of these codes is a capture step, so the
        // region of interest of the new layout goes to the end.
        const auto &step = as<CRegisteredBitplaneCmd>(*result.steps.at(0));
        EXPECT_EQ(step.GetNumber("cycles"), row.expectedCycles);
        EXPECT_EQ(step.GetNumber("toEnd"), row.expectedToEnd);
    }
}

TEST_F(ConvertHalvornRoutineTest, RegionOfInterestGoesAfterTheFirstCaptureStep)
{
    const Fields logical = [](Writer &w) { w.plane(1).plane(2).field(0).plane(3); };
    struct Row
    {
        const char *label;
        std::vector<Record> records;
        QStringList expected;
    };
    // Freezing (1002) and loading an image (6005) count as capture steps; a filter such as 1003
    // does not. The region follows the first capture step wherever that stands, and later ones are
    // ignored. Without a capture step it is added at the end, which for an empty routine makes it
    // the only step.
    const std::vector<Row> rows = {
        {"between freeze and logical", {{1002, nullptr}, {3001, logical}},
         {"CCmdFreezeImage", "CCmdRectangularROI", "CCmdBitplaneBinaryBoolean"}},
        {"capture step last", {{1003, nullptr}, {3001, logical}, {1002, nullptr}},
         {"CCmdLaplacian1", "CCmdBitplaneBinaryBoolean", "CCmdFreezeImage", "CCmdRectangularROI"}},
        {"first of two capture steps", {{1003, nullptr}, {6005, [](Writer &w) { w.counted("a.tif").counted(""); }}, {1002, nullptr}},
         {"CCmdLaplacian1", "CCmdLoadImage", "CCmdRectangularROI", "CCmdFreezeImage"}},
        {"no capture step", {{1003, nullptr}, {3001, logical}},
         {"CCmdLaplacian1", "CCmdBitplaneBinaryBoolean", "CCmdRectangularROI"}},
        {"no steps", {}, {"CCmdRectangularROI"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        // The region comes from the file's header and is given as left, top, right and bottom,
        // here 1, 2, 30 and 40.
        const Converted result = convert(halvorntest::newFile(row.records, 2001, {}, {1, 2, 30, 40}));
        ASSERT_TRUE(result.ok) << qPrintable(result.error);
        EXPECT_EQ(result.classes(), row.expected);
        const auto region = std::find_if(result.steps.begin(), result.steps.end(),
                                         [](const auto &step) { return className(*step) == "CCmdRectangularROI"; });
        // Stops here if there is no region step, since the iterator is dereferenced next.
        ASSERT_NE(region, result.steps.end());
        const auto &roi = as<CCmdRectangularROI>(**region);
        EXPECT_EQ(roi.m_nLeft, 1);
        EXPECT_EQ(roi.m_nTop, 2);
        EXPECT_EQ(roi.m_nRight, 30);
        EXPECT_EQ(roi.m_nBottom, 40);
        EXPECT_TRUE(roi.IsConfigured());
    }

    // The old layout converts a 5002 record where it stands.
    const Converted old = convert(halvorntest::oldFile(
        {{1003, nullptr}, {5002, [](Writer &w) { w.signedField(-1).signedField(0).signedField(9).signedField(8); }},
         {1002, nullptr}}));
    ASSERT_TRUE(old.ok);
    // The region stays between its neighbours although a capture step comes after it; the placing
    // rule applies to the header's region, not to a record.
    EXPECT_EQ(old.classes(), (QStringList{"CCmdLaplacian1", "CCmdRectangularROI", "CCmdFreezeImage"}));
    EXPECT_EQ(as<CCmdRectangularROI>(*old.steps[1]).m_nLeft, -1);
}

TEST_F(ConvertHalvornRoutineTest, BitplaneNamesOfBothLayouts)
{
    const QList<QByteArray> names{"Ferrite", "", "Pearlite\xe9", "Pores"};
    const Converted old = convert(halvorntest::oldFile({{1001, nullptr}}, names));
    ASSERT_TRUE(old.ok);
    // There are 16 names whatever the file holds. An empty name keeps its place, so "Pearlite"
    // with its accent stays third, and the bitplanes without a name are empty. The byte e9 is
    // decoded with code page 1252.
    ASSERT_EQ(old.names.size(), 16);
    EXPECT_EQ(old.names.mid(0, 4), (QStringList{"Ferrite", "", QString::fromUtf8("Pearlite\xc3\xa9"), "Pores"}));
    EXPECT_EQ(old.names[4], QString());

    const Converted fresh = convert(halvorntest::newFile({{1001, nullptr}}, 3001, names));
    ASSERT_TRUE(fresh.ok);
    EXPECT_EQ(fresh.names.mid(0, 4), old.names.mid(0, 4));

    // A counted text is cut at its first zero byte and taken whole when it has none.
    Writer cut(false);
    // The length 9 is passed to QByteArray as well, because without it the array would end at the
    // zero byte and hold only "Grain". All nine bytes must be consumed even though five are kept;
    // otherwise the length of "Bulk" would be read from the wrong place.
    cut.longValue(9).bytes(QByteArray("Grain\0xyz", 9));
    Writer whole(false);
    whole.longValue(4).bytes("Bulk");
    const Converted texts = convert(halvorntest::newFile({}, 2001, {}, {0, 0, 0, 0}, 1252, {cut.data, whole.data}));
    ASSERT_TRUE(texts.ok) << qPrintable(texts.error);
    EXPECT_EQ(texts.names.mid(0, 3), (QStringList{"Grain", "Bulk", ""}));

    // An old file that ends inside the names keeps the names read whole before the end.
    QByteArray bytes = halvorntest::oldFile({{1001, nullptr}}, {"One", "Two"});
    // "Two" and its zero byte are 4 bytes, and each of the 14 empty names is a single zero byte,
    // so 18 bytes go. The "Tw" then added has no zero byte: the second name stays empty, while the
    // conversion succeeds and keeps its step.
    bytes.chop(4 + 14); // the second name with its zero byte, and the 14 empty names
    bytes.append("Tw");
    const Converted partial = convert(bytes);
    ASSERT_TRUE(partial.ok);
    EXPECT_EQ(partial.names.mid(0, 2), (QStringList{"One", ""}));
    EXPECT_EQ(partial.steps.size(), 1u);
}

TEST_F(ConvertHalvornRoutineTest, HeaderChecksOfTheCodePageVersions)
{
    struct Row
    {
        const char *label;
        int fileCodePage;
        int systemCodePage;
        bool ok;
        QString message;
    };
    // A file is accepted when its code page is 1252 or the system's own. 1251 on a 1250 system is
    // neither, so it is refused with the message.
    const Row rows[] = {
        {"1252 on a 1250 system", 1252, 1250, true, QString()},
        {"the system's own", 1250, 1250, true, QString()},
        {"1252 on 1252", 1252, 1252, true, QString()},
        {"another code page", 1251, 1250, false,
         QStringLiteral("Cannot read script file, language code page does not match !")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        const Converted result = convert(halvorntest::newFile({{1001, nullptr}}, 3001, {}, {0, 0, 0, 0}, row.fileCodePage),
                                         row.systemCodePage);
        EXPECT_EQ(result.ok, row.ok);
        EXPECT_EQ(result.error, row.message);
        // An accepted file gives two steps, the restore step and the region of interest from the
        // header. A refused one gives none, not even the region.
        EXPECT_EQ(result.steps.size(), row.ok ? 2u : 0u);
    }

    // The header's mark.
    QByteArray bytes = halvorntest::newFile({{1001, nullptr}}, 3001);
    // One changed byte in the mark is enough to refuse the file. Its code page is accepted, as the
    // message shows: it speaks of the format.
    bytes[6] = 0x00;
    const Converted badMark = convert(bytes);
    EXPECT_FALSE(badMark.ok);
    EXPECT_EQ(badMark.error, QStringLiteral("Cannot read script file, format does not match !"));

    // Versions 2001 to 3000 have no code page; 4001 reads its feature blocks another way (covered by
    // the measurement cases, written in the version-3001 layout).
    const Converted v2500 = convert(halvorntest::newFile({{1002, nullptr}}, 2500));
    ASSERT_TRUE(v2500.ok) << qPrintable(v2500.error);
    EXPECT_EQ(v2500.classes(), (QStringList{"CCmdFreezeImage", "CCmdRectangularROI"}));
}

TEST_F(ConvertHalvornRoutineTest, FeatureBlocksOfVersion4001)
{
    // Version 4001: a flag, and with it not 0 the blocks; 0 carries none.
    const Fields fields = [](Writer &w) {
        // Two features in one record, one with its blocks and one without. The flag after each
        // feature code tells which it is.
        w.plane(1).longValue(2).longValue(16001);
        w.longValue(1);
        // After the flag 1 come five blocks of 60 bytes, each with a value, then 96 bytes, two
        // values and a text with its length 3 in front. The feature code 16002 is found only if
        // all of this is passed over exactly.
        for (int i = 0; i < 5; ++i)
            w.bytes(QByteArray(60, 'x')).longValue(i);
        w.bytes(QByteArray(96, 'y')).longValue(0).longValue(0).longValue(3).bytes("abc");
        w.longValue(16002).longValue(0);
    };
    const Converted result = convert(halvorntest::newFile({{4002, fields}, {1001, nullptr}}, 4001));
    ASSERT_TRUE(result.ok) << qPrintable(result.error);
    // The restore step shows that the record was read to its end, including the second feature's 0
    // flag. Neither step captures an image, so the region comes last.
    EXPECT_EQ(result.classes(), (QStringList{"CCmdFieldMeasure", "CCmdRestoreImage", "CCmdRectangularROI"}));
    CBitplaneFieldMeasureSettings expected;
    expected.m_bCalculate[0] = expected.m_bCalculate[1] = 1;
    EXPECT_TRUE(as<CCmdFieldMeasure>(*result.steps[0]).m_fieldSettings == expected);
}

TEST_F(ConvertHalvornRoutineTest, UnknownCodesAndRefusedRecords)
{
    // Old layout: a code outside the table is skipped without its fields, which are then read as
    // the next record (here they read as code 1001 with its value).
    Writer fields(true);
    fields.word(1001).longValue(0);
    // The file holds one record, but 2 is given as the step count, so that the converter goes on
    // and takes the skipped record's fields for the second one. The unknown code itself makes no
    // step.
    const Converted misread = convert(halvorntest::oldFile({{7777, [&](Writer &w) { w.bytes(fields.data); }}}, {}, 2));
    ASSERT_TRUE(misread.ok);
    EXPECT_EQ(misread.classes(), QStringList{"CCmdRestoreImage"});

    // New layout: the skipped record's fields meet the next mark, which ends the conversion without a
    // message of its own.
    const Converted unknownNew = convert(halvorntest::newFile({{7777, [](Writer &w) { w.longValue(5); }}, {1001, nullptr}}));
    // The new layout expects a mark before each record, so the value 5 left over from the skipped
    // record cannot pass for one. The whole conversion fails, and not even the region of interest
    // is kept.
    EXPECT_FALSE(unknownNew.ok);
    EXPECT_TRUE(unknownNew.error.isEmpty());
    EXPECT_TRUE(unknownNew.steps.empty());
    // 5002 is no step record of the new layout either.
    EXPECT_FALSE(convert(halvorntest::newFile({{5002, [](Writer &w) { w.longValue(1).longValue(2).longValue(3).longValue(4); }}})).ok);

    // Refused records make no step; the next record converts.
    struct Row
    {
        const char *label;
        bool old;
        Record record;
    };
    const std::vector<Row> rows = {
        {"threshold of 17 bitplanes", true,
         {2001, [](Writer &w) {
              // Three words for each of the 17 entries: bitplane, low and high. The record is
              // written out in full so that the next one starts where the converter looks for it,
              // and the same holds for the other records of this table.
              w.word(17);
              for (int i = 0; i < 17 * 3; ++i)
                  w.word(1);
          }}},
        {"threshold of bitplane 17", true, {2001, [](Writer &w) { w.word(1).word(16).word(1).word(2); }}},
        {"object measure of 28 features", true,
         {4001, [](Writer &w) {
              // One feature more than the 27 known ones. The loop writes 29 words, 28 features and
              // the word that ends the object record in this layout.
              w.word(0).word(28);
              for (int i = 0; i < 29; ++i)
                  w.word(0);
          }}},
        {"field measure of 19 features", true,
         {4002, [](Writer &w) {
              // One more than the 18 field features. No word follows the list in this record, so
              // 19 are written.
              w.word(0).word(19);
              for (int i = 0; i < 19; ++i)
                  w.word(0);
          }}},
        {"kernel of 101 x 100", false,
         {1029, [](Writer &w) {
              // The 10100 coefficient bytes are all there, so the record is refused for the size
              // of its kernel and not because the data ends.
              w.longValue(101).longValue(100).longValue(1).longValue(0).longValue(0).longValue(0).longValue(0);
              w.bytes(QByteArray(10100, 1));
          }}},
        {"kernel wider than the filter's", true,
         {1029, [](Writer &w) {
              w.word(32).word(1).longValue(1).word(0).word(0).word(0).longValue(0);
              w.bytes(QByteArray(32, 1));
          }}},
        {"lookup table of 257 values", false,
         {1030, [](Writer &w) {
              // The count is 257 and each entry has two values, which makes 514 in all.
              w.longValue(0).longValue(257);
              for (int i = 0; i < 2 * 257; ++i)
                  w.longValue(i);
          }}},
        {"source bitplane 17", false, {3005, [](Writer &w) { w.longValue(17).longValue(1); }}},
        {"source bitplane 0 of the new layout", false, {3009, [](Writer &w) { w.longValue(0); }}},
        {"destination bitplane 16 of the old layout", true, {3005, [](Writer &w) { w.word(0).word(16); }}},
        {"HLS bitplane 16", false,
         {6006, [](Writer &w) {
              // This record counts bitplanes from 0 in the new layout too, so 16 is the first
              // number outside. The plane fields of the copy and fill records above differ: there
              // the new layout runs from 1 to 16, and both 0 and 17 are refused.
              for (int i = 0; i < 8; ++i)
                  w.longValue(i == 0 ? 16 : 0);
          }}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        const std::vector<Record> records{row.record, {1001, nullptr}};
        const Converted result = row.old ? convert(halvorntest::oldFile(records)) : convert(halvorntest::newFile(records));
        // Refusing a record is no failure: the file converts and leaves no message that would stop
        // it. The restore step after the record shows that the converter passed over its data to
        // the right place.
        ASSERT_TRUE(result.ok) << qPrintable(result.error);
        QStringList expected{"CCmdRestoreImage"};
        if (!row.old)
            expected << "CCmdRectangularROI";
        EXPECT_EQ(result.classes(), expected);
    }

    // An empty always-edited threshold record of the new layout: the mark follows at once.
    const Converted empty = convert(halvorntest::newFile({{6004, nullptr}, {1001, nullptr}}));
    ASSERT_TRUE(empty.ok);
    EXPECT_EQ(empty.classes(), (QStringList{"CCmdRestoreImage", "CCmdRectangularROI"}));
}

TEST_F(ConvertHalvornRoutineTest, VersionsOtherThanTheTwoLayoutsFail)
{
    for (int version : {0, 1000, 1002, 2000}) {
        Writer w(true);
        // The version is followed by a title and a zero word in the old form, so the file does not
        // simply end after its first two bytes. The message has to name the version that was read.
        w.word(version).nulText("title").word(0);
        const Converted result = convert(w.data);
        EXPECT_FALSE(result.ok) << version;
        EXPECT_EQ(result.error, QStringLiteral("Cannot read script file, version %1 is unknown !").arg(version));
    }
    // No data at all, and a single byte, which is half of the two-byte version.
    EXPECT_FALSE(convert(QByteArray()).ok);
    EXPECT_FALSE(convert(QByteArray(1, '\xE9')).ok);
}

TEST_F(ConvertHalvornRoutineTest, EveryTruncationFailsAndNothingIsKept)
{
    const Fields text = [](Writer &w) { w.text("a comment"); };
    const Fields measure = [](Writer &w) {
        if (w.old) {
            w.word(0).word(1).word(4).word(0);
        } else {
            w.plane(1).longValue(1).longValue(16105);
            halvorntest::featureBlock(w);
        }
    };
    // Four records that end in different ways: without fields, with a text, with a feature list or
    // block, and with plain numbers. The frame field of the radial grid is written for the new
    // layout only.
    const std::vector<Record> records{{1002, nullptr}, {6002, text}, {4001, measure}, {3033, [](Writer &w) {
                                                                                       w.plane(1).field(1).field(1);
                                                                                       if (!w.old)
                                                                                           w.field(0);
                                                                                   }}};
    // New layout: every prefix misses something the format needs.
    for (int version : {2001, 3001, 4001}) {
        const QByteArray whole = halvorntest::newFile(records, version, {"a", "b"});
        // The whole file must convert first; otherwise the failure of its prefixes would prove
        // nothing.
        ASSERT_TRUE(convert(whole).ok) << version;
        for (qsizetype size = 0; size < whole.size(); ++size) {
            const Converted result = convert(whole.first(size));
            ASSERT_FALSE(result.ok) << version << " cut at " << size;
            EXPECT_TRUE(result.steps.empty());
            // Sixteen empty names: even names that had been read before the cut are dropped,
            // together with the steps.
            EXPECT_EQ(result.names, QStringList(16));
        }
    }
    // Old layout: a cut inside the steps fails; what follows the steps may end early.
    const QByteArray stepsOnly = halvorntest::oldFile(records, {}, -1, false);
    const QByteArray whole = halvorntest::oldFile(records, {"a", "b"});
    // Makes sure that the length of stepsOnly is really the place in the whole file where the
    // steps end, since the loop uses it as the limit.
    ASSERT_TRUE(whole.startsWith(stepsOnly));
    for (qsizetype size = 0; size < whole.size(); ++size) {
        const Converted result = convert(whole.first(size));
        // A cut at exactly that length already succeeds, since the names after the steps are
        // optional. The result is all or nothing: four steps or none, without an added region in
        // this layout.
        EXPECT_EQ(result.ok, size >= stepsOnly.size()) << "cut at " << size;
        EXPECT_EQ(result.steps.size(), result.ok ? 4u : 0u);
    }
}

TEST_F(ConvertHalvornRoutineTest, OversizeCountsAndLengthsAreRefusedWithoutTakingMemory)
{
    // Checks two things: the caller tests the returned failure, and the steps must be empty as
    // well, so a failed file cannot hand out the part read so far.
    const auto fails = [](const QByteArray &bytes) {
        const Converted result = convert(bytes);
        EXPECT_TRUE(result.steps.empty());
        return !result.ok;
    };
    // Counted texts of a huge or negative length.
    for (qint32 length : {0x7FFFFFFF, -1, int(0x80000000)}) {
        Writer w(false);
        w.word(2001).longValue(length).bytes("abc");
        EXPECT_TRUE(fails(w.data)) << length;
    }
    // A step count far beyond the records.
    {
        Writer w(false);
        // The header claims 2147483647 steps, while only the start of one record follows. The
        // count may not be used to reserve space before the records are seen.
        w.word(2001).counted("").counted("").longValue(0x7FFFFFFF);
        w.magic().longValue(1001).longValue(0);
        EXPECT_TRUE(fails(w.data));
    }
    // More steps than a routine holds.
    {
        std::vector<Record> many(CConvertHalvornRoutine::MaxSteps + 1, Record{1001, nullptr});
        EXPECT_TRUE(fails(halvorntest::newFile(many)));
        EXPECT_TRUE(fails(halvorntest::oldFile(many)));
        // With one record less the file holds exactly MaxSteps and converts, so the limit itself
        // is allowed. The old layout is used because it adds no region of interest to the count.
        many.pop_back();
        EXPECT_EQ(convert(halvorntest::oldFile(many)).steps.size(), std::size_t(CConvertHalvornRoutine::MaxSteps));
    }
    // Record counts and sizes beyond the data.
    const std::vector<std::pair<const char *, Record>> records = {
        {"kernel 30000 x 30000", {1029, [](Writer &w) {
              // 30000 x 30000 asks for 900000000 coefficient bytes, and none follow.
              w.longValue(30000).longValue(30000).longValue(1).longValue(0).longValue(0).longValue(0).longValue(0);
          }}},
        {"kernel of negative size", {1029, [](Writer &w) {
              // One negative side makes the product -9, which is below any upper limit, so the
              // sides or the product must be checked from below too.
              w.longValue(-3).longValue(3).longValue(1).longValue(0).longValue(0).longValue(0).longValue(0);
          }}},
        {"lookup table of 2^31 - 1 values", {1030, [](Writer &w) { w.longValue(0).longValue(0x7FFFFFFF); }}},
        {"lookup table of -2 values", {1030, [](Writer &w) { w.longValue(0).longValue(-2); }}},
        {"feature block of a huge length", {4003, [](Writer &w) {
              // The 17 flags are complete, so the converter reaches the feature block before it
              // meets the length that the data cannot hold.
              for (int i = 0; i < 17; ++i)
                  w.longValue(0);
              w.longValue(0).longValue(0x7FFFFFF0);
          }}},
        {"load image text of a huge length", {6005, [](Writer &w) { w.longValue(0x7FFFFFFF); }}},
    };
    // Here the whole conversion fails, unlike the refused records of the earlier test: the size
    // cannot be trusted to find the next record, so there is nowhere to go on from.
    for (const auto &[label, record] : records)
        EXPECT_TRUE(fails(halvorntest::newFile({record}))) << label;
    // The counts of this layout are words, so 0xFFFF is the largest one possible. It asks for at
    // least 65535 further words, far more than the few bytes that follow.
    const std::vector<std::pair<const char *, Record>> oldRecords = {
        {"feature values beyond the end", {4005, [](Writer &w) { w.word(0).word(0xFFFF); }}},
        {"threshold of 65535 bitplanes", {2001, [](Writer &w) { w.word(0xFFFF); }}},
        {"clear of 65535 bitplanes", {3003, [](Writer &w) { w.word(0xFFFF).word(1); }}},
        {"comment without its zero byte", {6002, [](Writer &w) { w.bytes("no end"); }}},
    };
    for (const auto &[label, record] : oldRecords) {
        // The file is written without the part after the steps. The zero bytes of the names there
        // would otherwise end the comment "no end" and turn it into a complete text.
        QByteArray bytes = halvorntest::oldFile({record}, {}, -1, false);
        EXPECT_TRUE(fails(bytes)) << label;
    }
}

TEST_F(ConvertHalvornRoutineTest, FilesThatCannotBeOpenedOrAreTooLargeFail)
{
    // One converter serves all three files, so the last part also shows that two failures in a row
    // leave nothing behind that spoils a good conversion.
    CConvertHalvornRoutine converter;
    const QString missing = QDir(testenv::scratchDir()).filePath(QStringLiteral("missing.rtn"));
    EXPECT_FALSE(converter.Convert(missing));
    EXPECT_TRUE(converter.GetError().startsWith(QStringLiteral("Cannot open"))) << qPrintable(converter.GetError());
    EXPECT_TRUE(converter.GetCommandList().empty());

    // A sparse file: nothing of it is read.
    const QString large = QDir(testenv::scratchDir()).filePath(QStringLiteral("large.rtn"));
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The start of the file is a complete routine and the size is one byte over the limit, so
        // nothing but the size can be the reason for the refusal.
        ASSERT_TRUE(file.write(halvorntest::oldFile({{1001, nullptr}})) > 0);
        ASSERT_TRUE(file.resize(CConvertHalvornRoutine::MaxFileSize + 1));
    }
    EXPECT_FALSE(converter.Convert(large));
    EXPECT_TRUE(converter.GetError().contains(QStringLiteral("too large"))) << qPrintable(converter.GetError());

    const QString good = QDir(testenv::scratchDir()).filePath(QStringLiteral("good.rtn"));
    {
        // The block closes the file, which writes out what is still buffered, before the converter
        // opens it by name.
        QFile file(good);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(halvorntest::oldFile({{1001, nullptr}, {1002, nullptr}}, {"x"}));
    }
    ASSERT_TRUE(converter.Convert(good));
    // Two records, two steps: the old layout adds no region of interest.
    EXPECT_EQ(converter.GetCommandList().size(), 2u);
    EXPECT_EQ(converter.GetBitplaneNames().first(), QStringLiteral("x"));
}
