// The image filters of the imaging engine, registered for their menu commands and routine steps.
#include "libs/imaging/FilterRegistry.h"
#include "libs/imaging/ImageFilters.h"
#include "libs/imaging/ImageInfo.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"

namespace {

using filterregistry::Filter;
using filterregistry::Parameter;
using filterregistry::StepBase;
using filterregistry::StoredAs;
using filterregistry::Values;
using Kind = filterregistry::Parameter::Kind;

// The filters without parameters: one operation of the image, a menu command and a step or either.
struct PlainFilter
{
    int command;
    const char *stepClass;
    const char *stepName;
    int paletteRank;
    StepBase base;
    int (*operation)(CImageInfo &image);
    bool waitCursor;
    bool reportZero;
    bool discardsOverlays;
};

const PlainFilter kPlainFilters[] = {
    {ID_FILTER_GRAYSCALE, "CCmdBlackAndWhite", "Grayscale", 420, StepBase::Step,
     [](CImageInfo &i) { return i.BlackAndWhiteFilter(i, 1, 1, 1); }, false, false, false},
    {ID_FILTER_COLOR_TO_GRAYSCALE, "CCmdColorAveraging", "Color averaging", 250, StepBase::Step,
     [](CImageInfo &i) { return i.GrayScaleAverageFilter(); }, false, false, false},
    {ID_FILTER_INVERSE, "CCmdInverse", "Inverse", 310, StepBase::Step, [](CImageInfo &i) { return i.Invert(); },
     true, false, false},
    {ID_FILTER_EDGE_HORIZONTAL, "CCmdEdgeHorizontal", "Edge horizontal", 260, StepBase::ImagingStep,
     [](CImageInfo &i) { return i.EdgeHorizontal(); }, true, true, false},
    {ID_FILTER_EDGE_VERTICAL, "CCmdEdgeVertical", "Edge vertical", 270, StepBase::ImagingStep,
     [](CImageInfo &i) { return i.EdgeVertical(); }, true, true, false},
    {ID_FILTER_GRADIENT, "CCmdGradient", "Gradient", 330, StepBase::ImagingStep,
     [](CImageInfo &i) { return i.Gradient(); }, true, true, false},
    {ID_FILTER_KIRSCH, "CCmdKirsch", "Kirsch", 320, StepBase::ImagingStep, [](CImageInfo &i) { return i.Kirsh(); },
     true, true, false},
    {ID_FILTER_LAPLACIAN_1, "CCmdLaplacian1", "Laplacian 1", 340, StepBase::ImagingStep,
     [](CImageInfo &i) { return i.Laplacian1(); }, true, true, false},
    {ID_FILTER_LAPLACIAN_2, "CCmdLaplacian2", "Laplacian 2", 350, StepBase::ImagingStep,
     [](CImageInfo &i) { return i.Laplacian2(); }, true, true, false},
    {ID_FILTER_PREWITT, "CCmdPrewitt", "Prewitt", 360, StepBase::ImagingStep, [](CImageInfo &i) { return i.Prewitt(); },
     true, true, false},
    {ID_FILTER_SHARPENING_1, "CCmdSharpening1", "Sharpening 1", 370, StepBase::ImagingStep,
     [](CImageInfo &i) { return i.Sharpening1(); }, true, true, false},
    {ID_FILTER_SHARPENING_2, "CCmdSharpening2", "Sharpening 2", 380, StepBase::ImagingStep,
     [](CImageInfo &i) { return i.Sharpening2(); }, true, true, false},
    {ID_FILTER_SOBEL, "CCmdSobel", "Sobel", 240, StepBase::ImagingStep, [](CImageInfo &i) { return i.Sobel(); }, true,
     true, false},
    // Routine steps only: the menu's flips and equalizations are transformations of the view, which
    // take the bitplanes along.
    {0, "CCmdFlipX", "Flip horizontal", 390, StepBase::Step, [](CImageInfo &i) { return i.FlipX(); }, true, true, true},
    {0, "CCmdFlipY", "Flip vertical", 400, StepBase::Step, [](CImageInfo &i) { return i.FlipY(); }, true, true, true},
    {0, "CCmdHistogramEqualization", "Histogram equalization", 290, StepBase::Step,
     [](CImageInfo &i) { return i.HistogramEqualize(); }, true, true, false},
    {0, "CCmdMinMaxEqualization", "Min-max equalization", 300, StepBase::Step,
     [](CImageInfo &i) { return i.MinMaxEqualize(); }, true, true, false},
};

// The filters repeated a number of cycles, all with the number-of-cycles dialog.
struct CycleFilter
{
    int command;
    int captionId;
    const char *stepClass;
    const char *stepName;
    int paletteRank;
    int (CImageInfo::*operation)(int cycles);
};

const CycleFilter kCycleFilters[] = {
    {ID_FILTER_DELINEATE, IDS_CYCLES_DELINEATE, "CCmdDelineate", "Delineate", 130, &CImageInfo::Delineate},
    {ID_FILTER_DILATE, IDS_CYCLES_DILATE, "CCmdDilate", "Dilate", 140, &CImageInfo::Dilate},
    {ID_FILTER_ERODE, IDS_CYCLES_ERODE, "CCmdErode", "Erode", 150, &CImageInfo::Erode},
    {ID_FILTER_MAXIMUM, IDS_CYCLES_MAXIMUM, "CCmdMaximum", "Maximum", 160, &CImageInfo::Maximum},
    {ID_FILTER_MEDIAN, IDS_CYCLES_MEDIAN, "CCmdMedium", "Medium", 170, &CImageInfo::Median},
    {ID_FILTER_MINIMUM, IDS_CYCLES_MINIMUM, "CCmdMinimum", "Minimum", 180, &CImageInfo::Minimum},
    {ID_FILTER_SMOOTH, IDS_CYCLES_SMOOTH, "CCmdSmooth", "Smooth", 190, &CImageInfo::Smooth},
    {ID_FILTER_SMOOTH_HORIZONTAL, IDS_CYCLES_SMOOTH_HORIZONTAL, "CCmdSmoothHorizontal", "Smooth horizontal", 200,
     &CImageInfo::SmoothHorizontal},
    {ID_FILTER_SMOOTH_VERTICAL, IDS_CYCLES_SMOOTH_VERTICAL, "CCmdSmoothVertical", "Smooth vertical", 210,
     &CImageInfo::SmoothVertical},
    {ID_FILTER_THICKEN, IDS_CYCLES_THICKEN, "CCmdThicken", "Thicken", 220, &CImageInfo::Thicken},
    {ID_FILTER_THIN, IDS_CYCLES_THIN, "CCmdThin", "Thin", 230, &CImageInfo::Thin},
};

const bool registered = [] {
    for (const PlainFilter &plain : kPlainFilters) {
        filterregistry::Register(Filter{.command = plain.command,
                                        .stepClass = plain.stepClass,
                                        .stepName = plain.stepName,
                                        .paletteRank = plain.paletteRank,
                                        .stepBase = plain.base,
                                        .apply = [operation = plain.operation](CImageInfo &image,
                                                                              const Values &) { return operation(image); },
                                        .waitCursor = plain.waitCursor,
                                        .reportZero = plain.reportZero,
                                        .discardsOverlays = plain.discardsOverlays});
    }
    for (const CycleFilter &cycles : kCycleFilters) {
        filterregistry::Register(Filter{
            .command = cycles.command,
            .captionId = cycles.captionId,
            .stepClass = cycles.stepClass,
            .stepName = cycles.stepName,
            .paletteRank = cycles.paletteRank,
            .stepBase = StepBase::CyclesStep,
            .storedAs = StoredAs::Values,
            .dialog = filterregistry::CyclesDialog(),
            .parameters = filterregistry::CyclesParameters(),
            .apply = [operation = cycles.operation](CImageInfo &image, const Values &values) {
                return (image.*operation)(values.at(0).number);
            },
            .parameterText = filterregistry::CyclesText});
    }
    return true;
}();

} // namespace

// ---- The filters with a dialog of their own

LUMAXIS_REGISTER_FILTER(
    UnsharpMask,
    {.command = ID_SHARPEN,
     .stepClass = "CCmdSharpen",
     .stepName = "Unsharp mask",
     .paletteRank = 100,
     .profileSection = "Sharpen",
     .dialog = {.objectName = "CSharpenDlg", .title = "Sharpen", .resourceId = 11345, .positionName = "SharpenDlg"},
     .parameters = {{.key = "amount",
                     .label = "Amount:",
                     .minimum = imagefilters::kMinSharpenAmount,
                     .maximum = imagefilters::kMaxSharpenAmount,
                     .defaultValue = 200,
                     .profileKey = "Amount",
                     .profileDefault = 100},
                    {.key = "radius",
                     .label = "Radius:",
                     .minimum = imagefilters::kMinSharpenRadius,
                     .maximum = imagefilters::kMaxSharpenRadius,
                     .defaultValue = 10,
                     .profileKey = "Radius",
                     .profileDefault = 10},
                    {.key = "threshold",
                     .label = "Threshold:",
                     .minimum = 0,
                     .maximum = imagefilters::kMaxSharpenThreshold,
                     .defaultValue = 0,
                     .profileKey = "Threshold",
                     .profileDefault = 0}},
     .apply = [](CImageInfo &image,
                 const Values &v) { return image.UnsharpMask(v.at(0).number, v.at(1).number, v.at(2).number); },
     .parameterText =
         [](const Values &v) {
             return QString::asprintf("%s=%d %s=%d %s=%d", "Amount", v.at(0).number, "Radius", v.at(1).number,
                                      "Threshold", v.at(2).number);
         },
     .reportZero = false})

LUMAXIS_REGISTER_FILTER(
    LookupTable,
    {.command = ID_FILTER_LOOKUP_TABLES,
     .stepClass = "CCmdLUT",
     .stepName = "Lookup table",
     .paletteRank = 440,
     .dialog = {.objectName = "CLUTDlg", .title = "Lookup table", .resourceId = 11396, .positionName = "FilterLUTDlg"},
     .parameters = {{.key = "gamma",
                     .label = "Gamma:",
                     .minimum = imagefilters::kMinLutGamma,
                     .maximum = imagefilters::kMaxLutGamma,
                     .defaultValue = 100,
                     .decimals = 2},
                    {.key = "brightness",
                     .label = "Brightness:",
                     .minimum = -imagefilters::kMaxLutLevel,
                     .maximum = imagefilters::kMaxLutLevel,
                     .defaultValue = 0},
                    {.key = "contrast",
                     .label = "Contrast:",
                     .minimum = -imagefilters::kMaxLutLevel,
                     .maximum = imagefilters::kMaxLutLevel,
                     .defaultValue = 1}},
     .apply = [](CImageInfo &image,
                 const Values &v) { return image.LookupTable(v.at(0).number, v.at(1).number, v.at(2).number); },
     .parameterText =
         [](const Values &v) {
             return QString::asprintf("%s %ld, %s %ld, %s: %.2lf", "Brightness", long(v.at(1).number), "Contrast",
                                      long(v.at(2).number), "Gamma", v.at(0).number / 100.0);
         },
     .reportZero = false})

LUMAXIS_REGISTER_FILTER(
    Emboss,
    {.command = ID_FILTER_EMBOSS,
     .stepClass = "CCmdEmboss",
     .stepName = "Emboss",
     .paletteRank = 280,
     .dialog = {.objectName = "CEmbossDlg", .title = "Emboss", .resourceId = 11426, .positionName = "EmbossDlg"},
     .parameters = {{.kind = Kind::Choice,
                     .key = "direction",
                     .label = "Direction:",
                     .defaultText = "North",
                     .choices = {QStringLiteral("North"), QStringLiteral("North-East"), QStringLiteral("East"),
                                 QStringLiteral("South-East"), QStringLiteral("South"), QStringLiteral("South-West"),
                                 QStringLiteral("West"), QStringLiteral("North-West")}},
                    {.key = "depth",
                     .label = "Depth:",
                     .minimum = imagefilters::kMinEmbossDepth,
                     .maximum = imagefilters::kMaxEmbossDepth,
                     .defaultValue = 100}},
     .apply = [](CImageInfo &image, const Values &v) { return image.Emboss(v.at(0).text, v.at(1).number); },
     .parameterText =
         [](const Values &v) {
             return QString::asprintf("%s %s, %s %ld", "Direction", qUtf8Printable(v.at(0).text), "Depth",
                                      long(v.at(1).number));
         }})

namespace {

QString watershedText(const Values &v)
{
    const int minVariation = v.at(0).number;
    const bool basins = v.at(1).number != 0;
    const bool lines = v.at(2).number != 0;
    const char *lineKind = v.at(3).number ? "straight" : "regular";
    QString shown;
    if (basins && lines)
        shown = QString::asprintf("%s + %s (%s)", "Basins", "Lines", lineKind);
    else if (basins)
        shown = QStringLiteral("Basins");
    else if (lines)
        shown = QString::asprintf("%s (%s)", "Lines", lineKind);
    if (!shown.isEmpty())
        shown += QStringLiteral(", ");
    return QString::asprintf("%s%s: %d, %s, %s, %s", qUtf8Printable(shown), "Min variation", minVariation,
                             v.at(4).number ? "8-connected" : "4-connected",
                             v.at(5).number ? "from dark background" : "from bright background",
                             v.at(6).number ? "ignore background" : "");
}

} // namespace

// The seven values in the order the filter takes them.
LUMAXIS_REGISTER_FILTER(
    Watershed,
    {.command = ID_FILTER_WATERSHED,
     .stepClass = "CCmdWatershed",
     .stepName = "Watershed",
     .paletteRank = 430,
     .stepBase = StepBase::ImagingStep,
     .dialog = {.objectName = "CWatershedDlg", .title = "Watershed", .resourceId = 11425,
                .positionName = "FilterWatershedDlg"},
     .parameters = {{.key = "minVariation",
                     .label = "Minimum variation:",
                     .minimum = imagefilters::kMinWatershedVariation,
                     .maximum = imagefilters::kMaxWatershedVariation,
                     .defaultValue = 20},
                    {.kind = Kind::Check, .key = "basins", .label = "Calculate basins", .defaultValue = 1},
                    {.kind = Kind::Check, .key = "lines", .label = "Calculate lines", .defaultValue = 1},
                    {.kind = Kind::RadioPair,
                     .key = "straightLines",
                     .label = "Lines",
                     .options = {QStringLiteral("Regular lines"), QStringLiteral("Straight lines")},
                     .enabledBy = "lines"},
                    {.kind = Kind::RadioPair,
                     .key = "eightConnected",
                     .label = "Connectivity",
                     .options = {QStringLiteral("4 neighbours"), QStringLiteral("8 neighbours")}},
                    {.kind = Kind::RadioPair,
                     .key = "darkBackground",
                     .label = "Flooding",
                     .options = {QStringLiteral("from bright background"), QStringLiteral("from dark background")}},
                    {.kind = Kind::Check, .key = "ignoreBackground", .label = "Ignore background pixels",
                     .defaultValue = 1}},
     .apply =
         [](CImageInfo &image, const Values &v) {
             return image.WatershedFilter(v.at(0).number, v.at(1).number, v.at(2).number, v.at(3).number,
                                          v.at(4).number, v.at(5).number, v.at(6).number);
         },
     .parameterText = watershedText})
