// The image filters of the imaging engine, registered for their menu commands and routine steps.
#include "libs/imaging/FilterParameterObjects.h"
#include "libs/imaging/FilterRegistry.h"
#include "libs/imaging/ImageFilters.h"
#include "libs/imaging/ImageInfo.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"

namespace {

using filterregistry::Filter;
using filterregistry::StoredAs;
using filterregistry::Values;
using registration::MenuPlace;
using Kind = registration::Parameter::Kind;

// The filters without parameters: one operation of the image, a menu command and a step or either.
struct PlainFilterRegistration
{
    // 0 for a filter without a menu entry: the registration loop then gives it MenuPlace::None and
    // it remains a step.
    int command;
    int menuTextId;
    // The key under which ForStepClass finds the step. It is an identifier and not a display text,
    // so changing it makes lookups by the former name fail.
    const char *stepClass;
    const char *stepName;
    // The ranks do not follow the order of the rows: the first row has 420, the second 250. No
    // rank is given twice among the registrations here, and most are ten apart, which leaves room
    // to put a new step between two others.
    int paletteRank;
    // Class name of the step this one is based on, either kStep or kImagingStep in this table.
    const char *base;
    // A plain function pointer, so the lambdas in the table must not capture anything. The wrapper
    // lets an operation with further arguments fit the same column: Grayscale passes the image
    // itself and three ones.
    int (*operation)(CImageInfo &image);
    bool waitCursor;
    // False for Grayscale, Color averaging and Inverse, true for the other rows. The loop copies
    // it unchanged into the Filter, as it does the flags on either side.
    bool reportZero;
    // True for the two flip steps and false for the other rows, the two equalizations included.
    bool discardsOverlays;
};

// Base class names are given as strings, like the step names themselves. The table below and the
// dialog filters further down share these two constants, so a spelling is changed in one place.
constexpr const char *kStep = "CCmdObject";
constexpr const char *kImagingStep = "CMilCmdObject";

// The rows are initialised by position, so the columns must stay in the order of the struct's
// members. The three flags at the end are all bool: swapping two of them, or leaving off the last,
// still compiles and changes the filter's behaviour without a message.
const PlainFilterRegistration kPlainFilters[] = {
    {ID_FILTER_GRAYSCALE, IDS_FILTER_GRAYSCALE, "CCmdBlackAndWhite", "Grayscale", 420, kStep,
     [](CImageInfo &i) { return i.BlackAndWhiteFilter(i, 1, 1, 1); }, false, false, false},
    {ID_FILTER_COLOR_TO_GRAYSCALE, IDS_FILTER_COLOR_TO_GRAYSCALE, "CCmdColorAveraging", "Color averaging", 250, kStep,
     [](CImageInfo &i) { return i.GrayScaleAverageFilter(); }, false, false, false},
    {ID_FILTER_INVERSE, IDS_FILTER_INVERSE, "CCmdInverse", "Inverse", 310, kStep, [](CImageInfo &i) { return i.Invert(); },
     true, false, false},
    {ID_FILTER_EDGE_HORIZONTAL, IDS_FILTER_EDGE_HORIZONTAL, "CCmdEdgeHorizontal", "Edge horizontal", 260, kImagingStep,
     [](CImageInfo &i) { return i.EdgeHorizontal(); }, true, true, false},
    {ID_FILTER_EDGE_VERTICAL, IDS_FILTER_EDGE_VERTICAL, "CCmdEdgeVertical", "Edge vertical", 270, kImagingStep,
     [](CImageInfo &i) { return i.EdgeVertical(); }, true, true, false},
    {ID_FILTER_GRADIENT, IDS_FILTER_GRADIENT, "CCmdGradient", "Gradient", 330, kImagingStep,
     [](CImageInfo &i) { return i.Gradient(); }, true, true, false},
    {ID_FILTER_KIRSCH, IDS_FILTER_KIRSCH, "CCmdKirsch", "Kirsch", 320, kImagingStep, [](CImageInfo &i) { return i.Kirsh(); },
     true, true, false},
    {ID_FILTER_LAPLACIAN_1, IDS_FILTER_LAPLACIAN_1, "CCmdLaplacian1", "Laplacian 1", 340, kImagingStep,
     [](CImageInfo &i) { return i.Laplacian1(); }, true, true, false},
    {ID_FILTER_LAPLACIAN_2, IDS_FILTER_LAPLACIAN_2, "CCmdLaplacian2", "Laplacian 2", 350, kImagingStep,
     [](CImageInfo &i) { return i.Laplacian2(); }, true, true, false},
    {ID_FILTER_PREWITT, IDS_FILTER_PREWITT, "CCmdPrewitt", "Prewitt", 360, kImagingStep, [](CImageInfo &i) { return i.Prewitt(); },
     true, true, false},
    {ID_FILTER_SHARPENING_1, IDS_FILTER_SHARPENING_1, "CCmdSharpening1", "Sharpening 1", 370, kImagingStep,
     [](CImageInfo &i) { return i.Sharpening1(); }, true, true, false},
    {ID_FILTER_SHARPENING_2, IDS_FILTER_SHARPENING_2, "CCmdSharpening2", "Sharpening 2", 380, kImagingStep,
     [](CImageInfo &i) { return i.Sharpening2(); }, true, true, false},
    {ID_FILTER_SOBEL, IDS_FILTER_SOBEL, "CCmdSobel", "Sobel", 240, kImagingStep, [](CImageInfo &i) { return i.Sobel(); }, true,
     true, false},
    // Routine steps only: the menu's flips and equalizations are transformations of the view, which
    // take the bitplanes along.
    {0, 0, "CCmdFlipX", "Flip horizontal", 390, kStep, [](CImageInfo &i) { return i.FlipX(); }, true, true, true},
    {0, 0, "CCmdFlipY", "Flip vertical", 400, kStep, [](CImageInfo &i) { return i.FlipY(); }, true, true, true},
    {0, 0, "CCmdHistogramEqualization", "Histogram equalization", 290, kStep,
     [](CImageInfo &i) { return i.HistogramEqualize(); }, true, true, false},
    {0, 0, "CCmdMinMaxEqualization", "Min-max equalization", 300, kStep,
     [](CImageInfo &i) { return i.MinMaxEqualize(); }, true, true, false},
};

// The filters repeated a number of cycles, all with the number-of-cycles dialog, titled with the
// command's caption (the string table's) or the step's name.
struct CycleFilterRegistration
{
    // Set in each row. The loop for this table enters MenuPlace::ImageFilters without testing for
    // 0, unlike the loop for the plain filters, so a row meant as a step alone would need that
    // test added.
    int command;
    int menuTextId;
    // A string of its own beside the menu text, because the dialog's title and the menu entry are
    // separate resources.
    int captionId;
    const char *stepClass;
    const char *stepName;
    // Rises by ten from row to row, from 130 for Delineate to 230 for Thin, so here the palette
    // ranks do follow the table.
    int paletteRank;
    // A pointer to the member function itself, with no lambda in between: an operation fits this
    // table if it is a non-const member of CImageInfo that takes one int and returns int. Anything
    // with more arguments needs a registration of its own.
    int (CImageInfo::*operation)(int cycles);
};

// The median row carries the step strings "CCmdMedium" and "Medium" while its command and
// operation say median. The class string is what a lookup compares, so it has to stay as it is for
// steps known by that name to be found.
const CycleFilterRegistration kCycleFilters[] = {
    {ID_FILTER_DELINEATE, IDS_FILTER_DELINEATE, IDS_CYCLES_DELINEATE, "CCmdDelineate", "Delineate", 130, &CImageInfo::Delineate},
    {ID_FILTER_DILATE, IDS_FILTER_DILATE, IDS_CYCLES_DILATE, "CCmdDilate", "Dilate", 140, &CImageInfo::Dilate},
    {ID_FILTER_ERODE, IDS_FILTER_ERODE, IDS_CYCLES_ERODE, "CCmdErode", "Erode", 150, &CImageInfo::Erode},
    {ID_FILTER_MAXIMUM, IDS_FILTER_MAXIMUM, IDS_CYCLES_MAXIMUM, "CCmdMaximum", "Maximum", 160, &CImageInfo::Maximum},
    {ID_FILTER_MEDIAN, IDS_FILTER_MEDIAN, IDS_CYCLES_MEDIAN, "CCmdMedium", "Medium", 170, &CImageInfo::Median},
    {ID_FILTER_MINIMUM, IDS_FILTER_MINIMUM, IDS_CYCLES_MINIMUM, "CCmdMinimum", "Minimum", 180, &CImageInfo::Minimum},
    {ID_FILTER_SMOOTH, IDS_FILTER_SMOOTH, IDS_CYCLES_SMOOTH, "CCmdSmooth", "Smooth", 190, &CImageInfo::Smooth},
    {ID_FILTER_SMOOTH_HORIZONTAL, IDS_FILTER_SMOOTH_HORIZONTAL, IDS_CYCLES_SMOOTH_HORIZONTAL, "CCmdSmoothHorizontal", "Smooth horizontal", 200,
     &CImageInfo::SmoothHorizontal},
    {ID_FILTER_SMOOTH_VERTICAL, IDS_FILTER_SMOOTH_VERTICAL, IDS_CYCLES_SMOOTH_VERTICAL, "CCmdSmoothVertical", "Smooth vertical", 210,
     &CImageInfo::SmoothVertical},
    {ID_FILTER_THICKEN, IDS_FILTER_THICKEN, IDS_CYCLES_THICKEN, "CCmdThicken", "Thicken", 220, &CImageInfo::Thicken},
    {ID_FILTER_THIN, IDS_FILTER_THIN, IDS_CYCLES_THIN, "CCmdThin", "Thin", 230, &CImageInfo::Thin},
};

// Exists for the effect of its initialiser: the lambda runs once, during the static initialisation
// of this source file, and enters the plain filters, then the base of the cycle steps, then the
// cycle filters. No function has to be called to register them, but code that runs in another
// file's static initialisation cannot count on finding them yet.
const bool registered = [] {
    // One pass per row, in table order. A row whose command or step class is refused by the
    // registry gives a warning in Register, and the loop goes on with the next.
    for (const PlainFilterRegistration &plain : kPlainFilters) {
        // A row with a command, such as Sobel, becomes a menu entry and a step; a flip row has
        // command 0 and becomes a step alone. No dialog, value object or parameters are given, so
        // the `apply` wrapper ignores its Values argument and calls the operation with the image.
        // It holds its own copy of the function pointer.
        filterregistry::Register(
            Filter{.menu = {.command = plain.command,
                            .place = plain.command != 0 ? MenuPlace::ImageFilters : MenuPlace::None,
                            .textId = plain.menuTextId},
                   .step = {.className = plain.stepClass,
                            .name = plain.stepName,
                            .paletteRank = plain.paletteRank,
                            .base = plain.base},
                   .apply = [operation = plain.operation](CImageInfo &image, const Values &) { return operation(image); },
                   .waitCursor = plain.waitCursor,
                   .reportZero = plain.reportZero,
                   .discardsOverlays = plain.discardsOverlays});
    }
    // The base of the number-of-cycles steps: a step of its own in routine files, which changes nothing.
    filterregistry::Register(Filter{.step = {.className = "CCmdNofCyclesFilter",
                                             .name = "Number of cycles",
                                             .base = kImagingStep},
                                    .dialog = filterregistry::CyclesDialog(),
                                    .values = filterregistry::ValueObjectOf<CNbrCyclesObject>(),
                                    .parameters = filterregistry::CyclesParameters(),
                                    .storedAs = StoredAs::Values,
                                    .apply = [](CImageInfo &, const Values &) { return 1; },
                                    .parameterText = filterregistry::CyclesText});
    // These steps name "CCmdNofCyclesFilter" as their base, the step registered just above; the
    // two strings must stay equal. They share its dialog, value object, parameters and text, and
    // differ from it in menu entry, names, rank and operation.
    for (const CycleFilterRegistration &cycles : kCycleFilters) {
        // The value object also has a caption, but CyclesParameters lists just "cycles", so
        // ValuesOf yields that one value and the caption travels separately through Caption and
        // SetCaption.
        filterregistry::Register(Filter{
            .menu = {.command = cycles.command, .place = MenuPlace::ImageFilters, .textId = cycles.menuTextId, .captionId = cycles.captionId},
            .step = {.className = cycles.stepClass,
                     .name = cycles.stepName,
                     .paletteRank = cycles.paletteRank,
                     .base = "CCmdNofCyclesFilter"},
            .dialog = filterregistry::CyclesDialog(),
            .values = filterregistry::ValueObjectOf<CNbrCyclesObject>(),
            .parameters = filterregistry::CyclesParameters(),
            .storedAs = StoredAs::Values,
            .apply = [operation = cycles.operation](CImageInfo &image, const Values &values) {
                // The parentheses around `image.*operation` are needed because a call binds more
                // tightly than `.*`. With the Dilate row and a value of 3 this runs
                // image.Dilate(3). The key must be spelled as in CNbrCyclesObject::fields and
                // CyclesParameters, and the number is passed on without a range check here.
                return (image.*operation)(values.number("cycles"));
            },
            .parameterText = filterregistry::CyclesText});
    }
    return true;
}();

} // namespace

// ---- The filters with a dialog of their own; their values and defaults are their value objects'
// (FilterParameterObjects.h).

LUMAXIS_REGISTER_FILTER(
    UnsharpMask,
    {.menu = {.command = ID_SHARPEN, .place = MenuPlace::ImageFilters, .textId = IDS_SHARPEN},
     .step = {.className = "CCmdSharpen", .name = "Unsharp mask", .paletteRank = 100, .base = kStep},
     .dialog = {.objectName = "CSharpenDlg", .title = "Sharpen", .positionName = "SharpenDlg"},
     .values = filterregistry::ValueObjectOf<CSharpenObject>(),
     .parameters = {{.key = "amount",
                     .label = "Amount:",
                     .minimum = imagefilters::kMinSharpenAmount,
                     .maximum = imagefilters::kMaxSharpenAmount,
                     .profileKey = "Amount",
                     .profileDefault = 100},
                    {.key = "radius",
                     .label = "Radius:",
                     .minimum = imagefilters::kMinSharpenRadius,
                     .maximum = imagefilters::kMaxSharpenRadius,
                     .profileKey = "Radius",
                     .profileDefault = 10},
                    {.key = "threshold",
                     .label = "Threshold:",
                     .minimum = 0,
                     .maximum = imagefilters::kMaxSharpenThreshold,
                     .profileKey = "Threshold",
                     .profileDefault = 0}},
     .profileSection = "Sharpen",
     .apply = [](CImageInfo &image,
                 const Values &v) { return image.UnsharpMask(v.number("amount"), v.number("radius"), v.number("threshold")); },
     .parameterText =
         [](const Values &v) {
             // With the initialisers of CSharpenObject this reads "Amount=200 Radius=10
             // Threshold=0". Those initialisers are separate from the `profileDefault` values
             // above, which have 100 for the amount.
             return QString::asprintf("%s=%d %s=%d %s=%d", "Amount", v.number("amount"), "Radius", v.number("radius"),
                                      "Threshold", v.number("threshold"));
         },
     .reportZero = false})

LUMAXIS_REGISTER_FILTER(
    LookupTable,
    {.menu = {.command = ID_FILTER_LOOKUP_TABLES, .place = MenuPlace::ImageFilters, .textId = IDS_FILTER_LOOKUP_TABLES},
     .step = {.className = "CCmdLUT", .name = "Lookup table", .paletteRank = 440, .base = kStep},
     .dialog = {.objectName = "CLUTDlg", .title = "Lookup table", .positionName = "FilterLUTDlg"},
     .values = filterregistry::ValueObjectOf<CLUTObject>(),
     .parameters = {{.key = "gamma",
                     .label = "Gamma:",
                     .minimum = imagefilters::kMinLutGamma,
                     .maximum = imagefilters::kMaxLutGamma,
                     .decimals = 2},
                    {.key = "brightness",
                     .label = "Brightness:",
                     .minimum = -imagefilters::kMaxLutLevel,
                     .maximum = imagefilters::kMaxLutLevel},
                    {.key = "contrast",
                     .label = "Contrast:",
                     .minimum = -imagefilters::kMaxLutLevel,
                     .maximum = imagefilters::kMaxLutLevel}},
     .apply = [](CImageInfo &image,
                 const Values &v) { return image.LookupTable(v.number("gamma"), v.number("brightness"), v.number("contrast")); },
     .parameterText =
         [](const Values &v) {
             // Gamma is held as an integer times 100 and `apply` passes it on in that form; it is
             // divided for display alone. Dividing by 100.0 makes it a double, as the format
             // requires, so 250 shows as 2.50. The casts to long match %ld, which an int would not
             // where long is wider. The object's initial values give "Brightness 0, Contrast 1,
             // Gamma: 1.00".
             return QString::asprintf("%s %ld, %s %ld, %s: %.2lf", "Brightness", long(v.number("brightness")),
                                      "Contrast", long(v.number("contrast")), "Gamma", v.number("gamma") / 100.0);
         },
     .reportZero = false})

LUMAXIS_REGISTER_FILTER(
    Emboss,
    {.menu = {.command = ID_FILTER_EMBOSS, .place = MenuPlace::ImageFilters, .textId = IDS_FILTER_EMBOSS},
     .step = {.className = "CCmdEmboss", .name = "Emboss", .paletteRank = 280, .base = kStep},
     .dialog = {.objectName = "CEmbossDlg", .title = "Emboss", .positionName = "EmbossDlg"},
     .values = filterregistry::ValueObjectOf<CEmbossObject>(),
     .parameters = {{.kind = Kind::ChoiceText,
                     .key = "direction",
                     .label = "Direction:",
                     .choices = {QStringLiteral("North"), QStringLiteral("North-East"), QStringLiteral("East"),
                                 QStringLiteral("South-East"), QStringLiteral("South"), QStringLiteral("South-West"),
                                 QStringLiteral("West"), QStringLiteral("North-West")}},
                    {.key = "depth",
                     .label = "Depth:",
                     .minimum = imagefilters::kMinEmbossDepth,
                     .maximum = imagefilters::kMaxEmbossDepth}},
     .apply = [](CImageInfo &image, const Values &v) { return image.Emboss(v.text("direction"), v.number("depth")); },
     .parameterText =
         [](const Values &v) {
             // The direction is held as the chosen text and not as an index, so the spelling of
             // the choices above is also what gets stored and what Emboss receives; CEmbossObject
             // starts with "North", which must remain one of them. The UTF-8 pointer comes from a
             // temporary that lives until the end of this full expression, long enough for the
             // formatting. The initial values give "Direction North, Depth 100".
             return QString::asprintf("%s %s, %s %ld", "Direction", qUtf8Printable(v.text("direction")), "Depth",
                                      long(v.number("depth")));
         }})

namespace {

// Describes a watershed step in one line: first what is calculated, then the minimum variation and
// the remaining choices. The initial values of CWatershedObject give "Basins + Lines (regular),
// Min variation: 20, 4-connected, from bright background, ignore background".
QString watershedText(const Values &v)
{
    const int minVariation = v.number("minVariation");
    // The flags are stored as integers, and any value other than 0 counts as set, here and in the
    // conditions below.
    const bool basins = v.number("basins") != 0;
    const bool lines = v.number("lines") != 0;
    // Worked out in every case but shown just when lines are calculated, since the basins-only
    // text has no place for it.
    const char *lineKind = v.number("straightLines") ? "straight" : "regular";
    QString shown;
    // Both must be tested first, or the single cases would catch the combination. With neither
    // set, `shown` stays empty.
    if (basins && lines)
        shown = QString::asprintf("%s + %s (%s)", "Basins", "Lines", lineKind);
    else if (basins)
        shown = QStringLiteral("Basins");
    else if (lines)
        shown = QString::asprintf("%s (%s)", "Lines", lineKind);
    // The separator belongs to the first part, so without basins and lines the text starts
    // directly with "Min variation".
    if (!shown.isEmpty())
        shown += QStringLiteral(", ");
    // The first part goes through UTF-8 because %s in asprintf expects it. Lines alone, straight,
    // with a variation of 5 and the last three flags set give "Lines (straight), Min variation: 5,
    // 8-connected, from dark background, ignore background".
    return QString::asprintf("%s%s: %d, %s, %s, %s", qUtf8Printable(shown), "Min variation", minVariation,
                             v.number("eightConnected") ? "8-connected" : "4-connected",
                             v.number("darkBackground") ? "from dark background" : "from bright background",
                             v.number("ignoreBackground") ? "ignore background" : "");
}

} // namespace

// The seven values in the order the filter takes them.
LUMAXIS_REGISTER_FILTER(
    Watershed,
    {.menu = {.command = ID_FILTER_WATERSHED, .place = MenuPlace::ImageFilters, .textId = IDS_FILTER_WATERSHED},
     .step = {.className = "CCmdWatershed", .name = "Watershed", .paletteRank = 430, .base = kImagingStep},
     .dialog = {.objectName = "CWatershedDlg", .title = "Watershed", .positionName = "FilterWatershedDlg"},
     .values = filterregistry::ValueObjectOf<CWatershedObject>(),
     .parameters = {{.key = "minVariation",
                     .label = "Minimum variation:",
                     .minimum = imagefilters::kMinWatershedVariation,
                     .maximum = imagefilters::kMaxWatershedVariation},
                    {.kind = Kind::Check, .key = "basins", .label = "Calculate basins"},
                    {.kind = Kind::Check, .key = "lines", .label = "Calculate lines"},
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
                    {.kind = Kind::Check, .key = "ignoreBackground", .label = "Ignore background pixels"}},
     .apply =
         [](CImageInfo &image, const Values &v) {
             // All seven arguments are read as integers, so exchanging two of them compiles
             // without complaint. The line kind is passed even when `lines` is 0; `enabledBy`
             // concerns its control in the dialog and does not alter the value handed over here.
             return image.WatershedFilter(v.number("minVariation"), v.number("basins"), v.number("lines"),
                                          v.number("straightLines"), v.number("eightConnected"),
                                          v.number("darkBackground"), v.number("ignoreBackground"));
         },
     .parameterText = watershedText})
