// The bitplane operations of the operators, registered for their menu commands, dialogs and routine
// steps; each step's record is written here once, in stored order.
#include "libs/imaging/BitplaneOperationRegistry.h"
#include "libs/imaging/BitplaneOperators.h"
#include "libs/imaging/ImageInfo.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"

#include <cmath>
#include <limits>

// The helpers are in a namespace of their own: the library's files are compiled in batches, which
// share one anonymous namespace.
namespace bitplaneregistrations {

using bitplaneoperations::BitplaneOperation;
using bitplaneoperations::PlaneNames;
using bitplaneoperations::RecordField;
using bitplaneoperations::RecordLevel;
using bitplaneoperations::ToPlane;
using bitplaneoperations::Values;
using registration::MenuPlace;
using O = CBitplaneOperators;
using I = const CImageInfo *;
using Kind = registration::Parameter::Kind;
using Type = RecordField::Type;

// ---- Values as the dialogs offer them

registration::Parameter plane(const char *key, const char *label = "Bitplane")
{
    // The key ties three places together: the value the dialog edits, the field of the same name
    // in the step's record, and the v.number call in the run and text functions. They are matched
    // by spelling only, so a renamed key has to be changed in all of them.
    return {.kind = Kind::Plane, .key = key, .label = label};
}

// A destination that may be left empty: the objects are then cleared.
registration::Parameter destinationOrNone()
{
    // It uses the same key as a plain destination plane, so the record, dst() and the text
    // functions handle both kinds alike. Only the extra choice of no plane differs, and the move
    // operations are the ones that offer it.
    return {.kind = Kind::Plane, .key = "destination", .label = "Destination (none: clear)", .noneAllowed = true};
}

// A whole number from 0 to `maximum`. The kind is not set here, so the default of
// registration::Parameter applies. Cycles and grid counts keep the limit of 999, the watershed
// variation passes 9999, and the object sizes pass the largest int.
registration::Parameter number(const char *key, const char *label, int maximum = 999)
{
    // With 0 as the lower limit a negative count is not offered. The -1 that means "to end"
    // therefore has to come from the "toEnd" check by way of kernelCycles, not from the cycles
    // value.
    return {.key = key, .label = label, .minimum = 0, .maximum = maximum};
}

// The flag lives in Values as a number like the others: the run and text functions read it with
// v.number, and any non-zero value counts as on.
registration::Parameter check(const char *key, const char *label)
{
    return {.kind = Kind::Check, .key = key, .label = label};
}

// Offers the kernels by name, while the value kept under "kernel" is a number: the run functions
// pass it to the operators and kernelPhrase turns it back into a name.
registration::Parameter kernelChoice()
{
    QStringList names;
    // The names go in by ascending kernel number, starting at 0, so the position in the list is
    // the kernel number. Leaving out or sorting an entry would shift the ones after it, and stored
    // steps would then show another kernel than the one they run.
    for (int kernel = 0; kernel < CBitplaneOperators::KernelCount; ++kernel)
        names.append(bitplaneoperations::KernelName(kernel));
    // Only the list of names is set here. The kernel a new step starts with is the 1 given in
    // kKernelLevel, so the dialog and the record do not hold two defaults.
    return {.kind = Kind::Choice, .key = "kernel", .label = "Kernel", .choices = names};
}

// ---- Step records

const RecordLevel kKernelLevel{2,
                               {{.key = "source"},
                                {.key = "cycles", .number = 1},
                                {.key = "kernel", .number = 1},
                                // A version 1 record ends before these: not by size, size 1.
                                {.key = "bySize", .since = 2},
                                {.key = "size", .type = Type::Double, .real = 1.0, .since = 2}}};
// A level of its own rather than a field of the kernel level, so that the delta records can append
// it. The destination is thus stored after all the kernel fields, not next to the source as in
// kTwoPlanesRecord.
const RecordLevel kDestinationLevel{1, {{.key = "destination"}}};
// Comes between the kernel level and the destination in the combined record. Only the forms that
// can run to the end store it.
const RecordLevel kToEndLevel{1, {{.key = "toEnd"}}};

// The levels of a record follow the chain of step classes, base first, and this order is the
// stored one, so moving a level would make existing records unreadable. These vectors must also
// stay above the registrations: objects of one translation unit are initialised in the order of
// their definition, and the registrations copy from them while they are being initialised.
const std::vector<RecordLevel> kKernelRecord = {kKernelLevel};
const std::vector<RecordLevel> kDeltaRecord = {kKernelLevel, kDestinationLevel};
const std::vector<RecordLevel> kToEndRecord = {kKernelLevel, kToEndLevel};
// Three levels for the three classes in the chain: the kernel fields, then the to-end flag, then
// the destination. In full the order is source, cycles, kernel, bySize, size, toEnd, destination.
const std::vector<RecordLevel> kToEndDeltaRecord = {kKernelLevel, kToEndLevel, kDestinationLevel};
// Shared by the base CCmdBitplaneSourceOperation and the steps that add nothing to it. Border
// elimination derives from the same base but brings its own version 2 record with the flags.
const std::vector<RecordLevel> kSourceRecord = {{1, {{.key = "source"}}}};
// Here the sizes precede the planes, although the dialogs ask for the planes first. The chord and
// pixel forms share it, and so do their clear forms, which store a destination without offering
// one.
const std::vector<RecordLevel> kSizesRecord = {
    {1, {{.key = "firstSize", .number = 1}, {.key = "secondSize", .number = 1}, {.key = "source"}, {.key = "destination"}}}};
// Also used by the clear form, whose dialog has no destination; the field stays in the record so
// that both steps read and write the same layout.
const std::vector<RecordLevel> kIntersectionRecord = {
    {1, {{.key = "source"}, {.key = "intersecting"}, {.key = "destination"}}}};
const std::vector<RecordLevel> kTwoPlanesRecord = {{1, {{.key = "source"}, {.key = "destination"}}}};

// ---- Parameter texts

QString text(int id)
{
    // The string table is read when a text is built. The registrations themselves hold only ids
    // and functions, so filling them in during static initialisation does not need the table.
    return platform::loadString(id);
}

// Hands the plane number to the caller's naming function exactly as it is stored. The conversion
// by ToPlane belongs to src and dst, which feed the operators; applying it here as well would name
// the wrong number.
QString name(const PlaneNames &planes, const Values &v, const char *key)
{
    return planes(v.number(key));
}

QString kernelPhrase(int kernel)
{
    const QString name = bitplaneoperations::KernelName(kernel);
    return name.isEmpty() ? QStringLiteral("??") : name;
}

// "for %ld cycles" of the string table.
QString cyclesText(int cycles)
{
    // The format itself comes from the string table, so each translation must keep exactly one
    // %ld; the cast to long makes the argument match it. With 3 cycles, "for %ld cycles" becomes
    // "for 3 cycles".
    return QString::asprintf(qUtf8Printable(text(IDS_FOR_CYCLES)), long(cycles));
}

// "<source> with <kernel> kernel for <n> cycles" (the cycles also when "by size" is on).
QString kernelText(const Values &v, const PlaneNames &planes)
{
    // Plane names go in as arguments, not as part of the format, so a percent sign in a name is
    // harmless to the formatting. QString::asprintf reads %s as UTF-8, which is why each piece
    // passes through qUtf8Printable; the temporary buffers live until the end of the full
    // expression, long enough for the call.
    return QString::asprintf("%s %s ", qUtf8Printable(name(planes, v, "source")), qUtf8Printable(text(IDS_WITH)))
           + kernelPhrase(v.number("kernel")) + QLatin1Char(' ') + text(IDS_KERNEL) + QLatin1Char(' ')
           + cyclesText(v.number("cycles"));
}

// "<source> to <destination> with <kernel> kernel " of the delta forms.
QString deltaPrefix(const Values &v, const PlaneNames &planes)
{
    // Ends with a blank on purpose: deltaText and toEndDeltaText append the cycles or the "to end"
    // words directly behind it.
    return QString::asprintf("%s %s %s %s ", qUtf8Printable(name(planes, v, "source")), qUtf8Printable(text(IDS_TO)),
                             qUtf8Printable(name(planes, v, "destination")), qUtf8Printable(text(IDS_WITH)))
           + kernelPhrase(v.number("kernel")) + QLatin1Char(' ') + text(IDS_KERNEL) + QLatin1Char(' ');
}

// Needs no test for "to end", since the records of the plain delta forms have no such flag;
// toEndDeltaText serves those that do.
QString deltaText(const Values &v, const PlaneNames &planes)
{
    return deltaPrefix(v, planes) + cyclesText(v.number("cycles"));
}

QString toEndText(const Values &v, const PlaneNames &planes)
{
    // With the flag off the step reads like any plain kernel step. With it on, the cycles are left
    // out of the text, because kernelCycles then ignores them.
    if (!v.number("toEnd"))
        return kernelText(v, planes);
    // These words are fixed English, whatever the string table says.
    const QString phrase = bitplaneoperations::KernelName(v.number("kernel"));
    // Since these words stay English and toEndDeltaText takes its words from the string table, the
    // two forms can read differently in another language. The plane's name still comes from the
    // caller.
    return QString::asprintf("%s with ", qUtf8Printable(name(planes, v, "source")))
           + (phrase.isEmpty() ? QStringLiteral("??") : phrase) + QStringLiteral(" kernel") + QStringLiteral(" to end");
}

QString toEndDeltaText(const Values &v, const PlaneNames &planes)
{
    // The flag chooses the ending in the same way as it decides in kernelCycles, so the text names
    // a cycle count only where a count can apply.
    return deltaPrefix(v, planes) + (v.number("toEnd") ? text(IDS_TO_END) : cyclesText(v.number("cycles")));
}

QString sourceText(const Values &v, const PlaneNames &planes)
{
    // Just the plane's name. Border elimination uses it too, so its four flags do not appear in
    // the step's text.
    return name(planes, v, "source");
}

// "<source> to <destination>, size (a x b)" and, of the clear forms, "<source>, size (a x b)".
QString moveBySizeText(const Values &v, const PlaneNames &planes)
{
    // With names P and Q, sizes 10 and 200 and the words "to" and "size", this gives "P to Q, size
    // (10 x 200)". The casts to long are needed because %ld takes a long from the variable
    // arguments, and int and long differ in width on some platforms.
    return QString::asprintf("%s %s %s, %s (%ld x %ld)", qUtf8Printable(name(planes, v, "source")),
                             qUtf8Printable(text(IDS_TO)), qUtf8Printable(name(planes, v, "destination")),
                             qUtf8Printable(text(IDS_SIZE)), long(v.number("firstSize")), long(v.number("secondSize")));
}

// Leaves out the destination even though the record holds one: in the clear forms it is fixed and
// says nothing to the user.
QString clearBySizeText(const Values &v, const PlaneNames &planes)
{
    return QString::asprintf("%s, %s (%ld x %ld)", qUtf8Printable(name(planes, v, "source")),
                             qUtf8Printable(text(IDS_SIZE)), long(v.number("firstSize")), long(v.number("secondSize")));
}

// Ends without a blank because it serves two uses: the clear form shows it as the whole text, and
// the move form adds its own blank and the destination behind it.
QString intersectionText(const Values &v, const PlaneNames &planes)
{
    return QString::asprintf("%s %s %s", qUtf8Printable(name(planes, v, "source")),
                             qUtf8Printable(text(IDS_INTERSECTED_BY)), qUtf8Printable(name(planes, v, "intersecting")));
}

// ---- Calls

int src(const Values &v)
{
    // The plane as the operators number it. Operations that work in place, such as erode and open,
    // pass this same value as source and as destination.
    return ToPlane(v.number("source"));
}

int dst(const Values &v)
{
    // The clear forms call this as well, although their dialogs offer no destination; the value
    // then comes from the record and must reach the operators still meaning "none".
    return ToPlane(v.number("destination"));
}

// The cycles a kernel operation runs: -1 "to end", from the size and the image's pixel width "by
// size", else the cycles.
int kernelCycles(const Values &v, I image)
{
    // Tested first, so "to end" wins over a size and over a cycle count. Most forms have no such
    // field in their record, so this relies on number() giving 0 for a key that is absent. The
    // thinning, thickening and pruning of binaryops read a negative count as "repeat until nothing
    // changes".
    if (v.number("toEnd"))
        return -1;
    // The size is turned into cycles at run time, so the same step can run a different number of
    // cycles on images with another pixel width. Without an image there is no width to convert
    // with, and the stored cycle count is used instead. The form is not checked: each kernel
    // record has these fields, so a stored flag counts even where the dialog does not offer it.
    if (v.number("bySize") && image)
        return bitplaneoperations::CyclesForSize(v.real("size"), image->GetPixelWidth());
    return v.number("cycles");
}

// A size that is no number (a routine file can hold one) gives no cycles: the operation would change
// nothing and be taken for done.
QString kernelRefusal(const Values &v)
{
    // The flags are tested in the order kernelCycles uses, so a bad size is refused only when it
    // could be used: with "to end" on it does not matter. isfinite turns away infinities as well
    // as NaN.
    if (!v.number("toEnd") && v.number("bySize") && !std::isfinite(v.real("size")))
        return text(IDS_BITPLANE_SIZE_NOT_A_NUMBER);
    return QString();
}

// The grids are drawn one pixel wide.
constexpr int kGridThickness = 1;

// ---- The kernel operations, with the four step classes whose records they share

enum class KernelForm { Plain, BySize, Delta, ToEnd, ToEndDelta };

// One row of the table below. The rows are filled by position, so a field inserted or moved here
// must be inserted or moved in each row; two neighbouring strings or two ids exchanged would still
// compile.
struct KernelOperation
{
    int command;
    int menuTextId;
    const char *dialogClass;
    const char *title;
    // Handed to the registry as the step's class name. Routine files can name step classes, so
    // treat the spelling as part of the stored format and do not tidy it, even where it differs
    // from the menu wording, as "Thick" does.
    const char *stepClass;
    int stepNameId;
    // The rows take 770 to 910 in steps of ten, after the 530 to 760 of the other operations here.
    // No rank is used twice, and a new step can be placed between two others without renumbering.
    int paletteRank;
    // Decides everything the rows do not spell out: the base class, the record, the text, the
    // values offered and which plane is brought into view.
    KernelForm form;
    // A plain function pointer, so the lambdas of the table cannot capture anything. What they
    // need must arrive through the operators, the values and the image.
    int (*run)(O &o, const Values &v, I image);
};

// A new kernel operation needs only a row here, since the loop in kernelOperationsRegistered
// builds the whole registration from it. The in-place rows pass the source plane alone or twice,
// the delta rows add dst(v). Choose the form to suit the call: a row that uses dst(v) needs a form
// whose record stores a destination.
const KernelOperation kKernelOperations[] = {
    {ID_BITPLANE_ERODE, IDS_BITPLANE_ERODE, "CBitplaneOpDlgErode", "Erode", "CCmdBitplaneErode", IDS_BITPLANE_STEP_ERODE, 770,
     KernelForm::BySize, [](O &o, const Values &v, I i) { return o.DoBinaryErode(src(v), src(v), v.number("kernel"), kernelCycles(v, i)); }},
    {ID_BITPLANE_DILATE, IDS_BITPLANE_DILATE, "CBitplaneOpDlgDilate", "Dilate", "CCmdBitplaneDilate", IDS_BITPLANE_STEP_DILATE, 780,
     KernelForm::BySize, [](O &o, const Values &v, I i) { return o.DoBinaryDilate(src(v), src(v), v.number("kernel"), kernelCycles(v, i)); }},
    {ID_BITPLANE_CLOSE, IDS_BITPLANE_CLOSE, "CBitplaneOpDlgClose", "Close", "CCmdBitplaneClose", IDS_BITPLANE_STEP_CLOSE, 790, KernelForm::Plain,
     [](O &o, const Values &v, I i) { return o.DoBinaryClose(src(v), src(v), v.number("kernel"), kernelCycles(v, i)); }},
    {ID_BITPLANE_OPEN, IDS_BITPLANE_OPEN, "CBitplaneOpDlgOpen", "Open", "CCmdBitplaneOpen", IDS_BITPLANE_STEP_OPEN, 800, KernelForm::Plain,
     [](O &o, const Values &v, I i) { return o.DoBinaryOpen(src(v), src(v), v.number("kernel"), kernelCycles(v, i)); }},
    {ID_BITPLANE_CONVEX_HULL, IDS_BITPLANE_CONVEX_HULL, "CBitplaneOpDlgConvexHull", "Convex hull", "CCmdBitplaneConvexHull", IDS_BITPLANE_STEP_CONVEX_HULL, 810, KernelForm::Plain,
     [](O &o, const Values &v, I i) { return o.DoBinaryConvexHull(src(v), v.number("kernel"), kernelCycles(v, i)); }},
    {ID_BITPLANE_SEED, IDS_BITPLANE_SEED, "CBitplaneOpDlgSeed", "Seed", "CCmdBitplaneSeed", IDS_BITPLANE_STEP_SEED, 820, KernelForm::Plain,
     [](O &o, const Values &v, I) { return o.DoBinarySeed(src(v), v.number("kernel")); }},
    {ID_BITPLANE_DELTA_DILATE, IDS_BITPLANE_DELTA_DILATE, "CBitplaneOpDlgDeltaDilate", "Delta dilate", "CCmdBitplaneDeltaDilate", IDS_BITPLANE_STEP_DELTA_DILATE, 830, KernelForm::Delta,
     [](O &o, const Values &v, I i) { return o.DoBinaryDeltaDilate(src(v), dst(v), v.number("kernel"), kernelCycles(v, i)); }},
    {ID_BITPLANE_DELTA_ERODE, IDS_BITPLANE_DELTA_ERODE, "CBitplaneOpDlgDeltaErode", "Delta erode", "CCmdBitplaneDeltaErode", IDS_BITPLANE_STEP_DELTA_ERODE, 840, KernelForm::Delta,
     [](O &o, const Values &v, I i) { return o.DoBinaryDeltaErode(src(v), dst(v), v.number("kernel"), kernelCycles(v, i)); }},
    {ID_BITPLANE_DELTA_CONVEX_HULL, IDS_BITPLANE_DELTA_CONVEX_HULL, "CBitplaneOpDlgDeltaConvexHull", "Delta convex hull", "CCmdBitplaneDeltaConvexHull", IDS_BITPLANE_STEP_DELTA_CONVEX_HULL, 850, KernelForm::Delta,
     [](O &o, const Values &v, I i) { return o.DoBinaryDeltaConvexHull(src(v), dst(v), v.number("kernel"), kernelCycles(v, i)); }},
    {ID_BITPLANE_PRUNE, IDS_BITPLANE_PRUNE, "CBitplaneOpDlgPrune", "Prune", "CCmdBitplanePrune", IDS_BITPLANE_STEP_PRUNE, 860, KernelForm::ToEnd,
     [](O &o, const Values &v, I i) { return o.DoBinaryPrune(src(v), v.number("kernel"), kernelCycles(v, i)); }},
    {ID_BITPLANE_THICKEN, IDS_BITPLANE_THICKEN, "CBitplaneOpDlgThick", "Thick", "CCmdBitplaneThick", IDS_BITPLANE_STEP_THICK, 870,
     KernelForm::ToEnd, [](O &o, const Values &v, I i) { return o.DoBinaryThicken(src(v), v.number("kernel"), kernelCycles(v, i)); }},
    {ID_BITPLANE_THIN, IDS_BITPLANE_THIN, "CBitplaneOpDlgThin", "Thin", "CCmdBitplaneThin", IDS_BITPLANE_STEP_THIN, 880, KernelForm::ToEnd,
     [](O &o, const Values &v, I i) { return o.DoBinaryThin(src(v), v.number("kernel"), kernelCycles(v, i)); }},
    {ID_BITPLANE_DELTA_PRUNE, IDS_BITPLANE_DELTA_PRUNE, "CBitplaneOpDlgDeltaPrune", "Delta prune", "CCmdBitplaneDeltaPrune", IDS_BITPLANE_STEP_DELTA_PRUNE, 890, KernelForm::ToEndDelta,
     [](O &o, const Values &v, I i) { return o.DoBinaryDeltaPrune(src(v), dst(v), v.number("kernel"), kernelCycles(v, i)); }},
    {ID_BITPLANE_DELTA_THICKEN, IDS_BITPLANE_DELTA_THICKEN, "CBitplaneOpDlgDeltaThick", "Delta thick", "CCmdBitplaneDeltaThick", IDS_BITPLANE_STEP_DELTA_THICK, 900, KernelForm::ToEndDelta,
     [](O &o, const Values &v, I i) { return o.DoBinaryDeltaThicken(src(v), dst(v), v.number("kernel"), kernelCycles(v, i)); }},
    {ID_BITPLANE_DELTA_THIN, IDS_BITPLANE_DELTA_THIN, "CBitplaneOpDlgDeltaThin", "Delta thin", "CCmdBitplaneDeltaThin", IDS_BITPLANE_STEP_DELTA_THIN, 910, KernelForm::ToEndDelta,
     [](O &o, const Values &v, I i) { return o.DoBinaryDeltaThin(src(v), dst(v), v.number("kernel"), kernelCycles(v, i)); }},
};

// The abstract base a kernel step derives from, which holds its record and its text.
const char *kernelBase(KernelForm form)
{
    // There is no default case, so a compiler that checks switches over enumerations can point out
    // a form added without a base. The names returned must match those registered in the array of
    // bases below.
    switch (form) {
    case KernelForm::Plain:
    // The by-size form has no class of its own, because the size fields are already part of the
    // common kernel record; only its dialog offers more.
    case KernelForm::BySize: return "CCmdBitplaneAllBinaryKernels";
    case KernelForm::Delta: return "CCmdBitplaneAllBinaryKernelsDelta";
    case KernelForm::ToEnd: return "CCmdBitplaneAllBinaryKernelsCyclesOrEnd";
    case KernelForm::ToEndDelta: return "CCmdBitplaneAllBinaryKernelsCyclesOrEndDelta";
    }
    return nullptr;
}

// Returns a reference to one of the vectors above, which live as long as the program, so the
// reference stays valid. The record chosen has to fit the class kernelBase names for the same
// form, because both describe the same chain of levels.
const std::vector<RecordLevel> &kernelRecord(KernelForm form)
{
    switch (form) {
    case KernelForm::Plain:
    case KernelForm::BySize: return kKernelRecord;
    case KernelForm::Delta: return kDeltaRecord;
    case KernelForm::ToEnd: return kToEndRecord;
    case KernelForm::ToEndDelta: return kToEndDeltaRecord;
    }
    // Not reached for the five forms; it gives the function a result for a value outside the
    // enumeration, as a reference cannot be null.
    return kKernelRecord;
}

// The text must go with the record of the form: deltaText and toEndDeltaText read a destination,
// which only the delta records store, and the to-end texts read the flag of the to-end records.
bitplaneoperations::ParameterText kernelTextOf(KernelForm form)
{
    switch (form) {
    case KernelForm::Plain:
    case KernelForm::BySize: return kernelText;
    case KernelForm::Delta: return deltaText;
    case KernelForm::ToEnd: return toEndText;
    case KernelForm::ToEndDelta: return toEndDeltaText;
    }
    return kernelText;
}

// The values are offered in an order of their own, independent of the record, since both sides
// find them by key. For the to-end delta form it is source, destination, toEnd, cycles, kernel,
// while the record stores toEnd and destination last.
std::vector<registration::Parameter> kernelParameters(KernelForm form)
{
    std::vector<registration::Parameter> offered = {plane("source")};
    if (form == KernelForm::Delta || form == KernelForm::ToEndDelta)
        offered.push_back(plane("destination", "Destination"));
    // Only erode and dilate have this form. The other kernel steps still carry the two fields in
    // their record, with the size switched off and set to 1 by default, but their dialogs do not
    // show them.
    if (form == KernelForm::BySize) {
        // Marked as needing an image because the size can be converted to cycles only with the
        // image's pixel width; see kernelCycles.
        offered.push_back({.kind = Kind::Check, .key = "bySize", .label = "By size", .needsImage = true});
        offered.push_back({.kind = Kind::Real, .key = "size", .label = "Size", .decimals = 4, .needsImage = true});
    }
    if (form == KernelForm::ToEnd || form == KernelForm::ToEndDelta)
        offered.push_back(check("toEnd", "To end"));
    // Offered for each form, also beside the by-size and to-end checks: it is the count that
    // kernelCycles falls back on when neither applies.
    offered.push_back(number("cycles", "Cycles"));
    offered.push_back(kernelChoice());
    return offered;
}

// The lambda is called on the spot, so the registrations happen while this variable is
// initialised, before anything uses the registry through a menu or a routine. It reads the records
// defined above and must therefore stay below them.
const bool kernelOperationsRegistered = [] {
    // The abstract bases: routine files may name them; they have no dialog and no call.
    const struct
    {
        const char *className;
        // Null for the root of the chain. Each other entry names a class listed earlier in the
        // array, and the chain has to agree with the levels kernelRecord returns, one level per
        // class.
        const char *base;
        KernelForm form;
    } bases[] = {{"CCmdBitplaneAllBinaryKernels", nullptr, KernelForm::Plain},
                 {"CCmdBitplaneAllBinaryKernelsDelta", "CCmdBitplaneAllBinaryKernels", KernelForm::Delta},
                 {"CCmdBitplaneAllBinaryKernelsCyclesOrEnd", "CCmdBitplaneAllBinaryKernels", KernelForm::ToEnd},
                 {"CCmdBitplaneAllBinaryKernelsCyclesOrEndDelta", "CCmdBitplaneAllBinaryKernelsCyclesOrEnd",
                  KernelForm::ToEndDelta}};
    // Only a class name, a base, a record and a text are given, which lets a step named in a
    // routine be read and shown without anything to run.
    for (const auto &base : bases)
        bitplaneoperations::Register({.step = {.className = base.className, .base = base.base},
                                      .record = kernelRecord(base.form),
                                      .parameterText = kernelTextOf(base.form)});
    for (const KernelOperation &k : kKernelOperations) {
        // The delta operations write their result into the destination, so that is the plane to
        // bring into view. The others change the source itself.
        const bool delta = k.form == KernelForm::Delta || k.form == KernelForm::ToEndDelta;
        // One registration per row, built from the row and its form. The refusal is set for all
        // forms, not only for by size, because a routine file can switch the size on in any kernel
        // record.
        bitplaneoperations::Register(
            {.menu = {.command = k.command, .place = MenuPlace::BitplaneOperators, .textId = k.menuTextId, .dotsAdded = true},
             .step = {.className = k.stepClass, .nameId = k.stepNameId, .paletteRank = k.paletteRank, .base = kernelBase(k.form)},
             .dialog = {.objectName = k.dialogClass, .title = k.title},
             .parameters = kernelParameters(k.form),
             .record = kernelRecord(k.form),
             .run = k.run,
             .refuses = kernelRefusal,
             .parameterText = kernelTextOf(k.form),
             .shows = {delta ? "destination" : "source"}});
    }
    // The base of the one-bitplane operations below.
    bitplaneoperations::Register({.step = {.className = "CCmdBitplaneSourceOperation"},
                                  .record = kSourceRecord,
                                  .parameterText = sourceText});
    // The value carries no information; a variable is needed only so that its initialiser runs the
    // registrations.
    return true;
}();

// ---- One bitplane

LUMAXIS_REGISTER_BITPLANE_OPERATION(
    BoundaryFill,
    {.menu = {.command = ID_BITPLANE_BOUNDARY_FILL, .place = MenuPlace::BitplaneOperators, .textId = IDS_BITPLANE_BOUNDARY_FILL, .dotsAdded = true},
     .step = {.className = "CCmdBitplaneBoundaryFill", .nameId = IDS_BITPLANE_STEP_BOUNDARY_FILL, .paletteRank = 550,
              .base = "CCmdBitplaneSourceOperation"},
     .dialog = {.objectName = "CBitplaneOpDlgBoundaryFill", .title = "Boundary fill"},
     .parameters = {plane("source")},
     .record = kSourceRecord,
     .run = [](O &o, const Values &v, I) { return o.DoBinaryBoundaryFill(src(v)); },
     .parameterText = sourceText,
     .shows = {"source"}})

// A version 1 record ends after the source; the four flags then keep what the step held.
LUMAXIS_REGISTER_BITPLANE_OPERATION(
    BorderElimination,
    {.menu = {.command = ID_BITPLANE_BORDER_ELIMINATION,
              .place = MenuPlace::BitplaneOperators,
              .textId = IDS_BITPLANE_BORDER_ELIMINATION, .dotsAdded = true},
     .step = {.className = "CCmdBitplaneBorderElimination", .nameId = IDS_BITPLANE_STEP_BORDER_ELIMINATION, .paletteRank = 560,
              .base = "CCmdBitplaneSourceOperation"},
     .dialog = {.objectName = "CBitplaneOpDlgBorderElimination", .title = "Border elimination"},
     .parameters = {plane("source"), check("top", "Top"), check("right", "Right"), check("bottom", "Bottom"),
                    check("left", "Left")},
     .record = {{2,
                 {{.key = "source"},
                  {.key = "borders", .number = 1, .since = 2, .keptWhenAbsent = true,
                   .parts = {"top", "right", "bottom", "left"}}}}},
     .run = [](O &o, const Values &v, I) {
         // The record keeps the four flags in the single field "borders", whose parts are read
         // here by their own keys. The order top, right, bottom, left is the same in the dialog,
         // the parts and this call; since all are plain numbers, an exchange would compile and
         // clear the wrong edges.
         return o.DoBinaryBorderElimination(src(v), v.number("top"), v.number("right"), v.number("bottom"),
                                            v.number("left"));
     },
     .parameterText = sourceText,
     .shows = {"source"}})

LUMAXIS_REGISTER_BITPLANE_OPERATION(
    Clear,
    {.menu = {.command = ID_BITPLANE_CLEAR, .place = MenuPlace::BitplaneOperators, .textId = IDS_BITPLANE_CLEAR, .dotsAdded = true},
     .step = {.className = "CCmdBitplaneClear", .nameId = IDS_BITPLANE_STEP_CLEAR_BITPLANE, .paletteRank = 570,
              .base = "CCmdBitplaneSourceOperation"},
     .dialog = {.objectName = "CBitplaneOpDlgClear", .title = "Clear bitplane"},
     .parameters = {plane("source")},
     .record = kSourceRecord,
     .run = [](O &o, const Values &v, I) { return o.DoBinaryClear(src(v)); },
     .parameterText = sourceText,
     .shows = {"source"}})

LUMAXIS_REGISTER_BITPLANE_OPERATION(
    FillHoles,
    {.menu = {.command = ID_BITPLANE_FILL_HOLES, .place = MenuPlace::BitplaneOperators, .textId = IDS_BITPLANE_FILL_HOLES, .dotsAdded = true},
     .step = {.className = "CCmdBitplaneFill", .nameId = IDS_BITPLANE_STEP_FILL_HOLES, .paletteRank = 620,
              .base = "CCmdBitplaneSourceOperation"},
     .dialog = {.objectName = "CBitplaneOpDlgFill", .title = "Fill holes"},
     .parameters = {plane("source")},
     .record = kSourceRecord,
     .run = [](O &o, const Values &v, I) { return o.DoBinaryFill(src(v)); },
     .parameterText = sourceText,
     .shows = {"source"}})

LUMAXIS_REGISTER_BITPLANE_OPERATION(
    Separate,
    {.menu = {.command = ID_BITPLANE_SEPARATE, .place = MenuPlace::BitplaneOperators, .textId = IDS_BITPLANE_SEPARATE, .dotsAdded = true},
     .step = {.className = "CCmdBitplaneSeparate", .nameId = IDS_BITPLANE_STEP_SEPARATE, .paletteRank = 630,
              .base = "CCmdBitplaneSourceOperation"},
     .dialog = {.objectName = "CBitplaneOpDlgSeparate", .title = "Separate"},
     .parameters = {plane("source")},
     .record = kSourceRecord,
     .run = [](O &o, const Values &v, I) { return o.DoBinarySeparate(src(v), 0); },
     .parameterText = sourceText,
     .shows = {"source"}})

LUMAXIS_REGISTER_BITPLANE_OPERATION(
    WatershedSeparation,
    {.menu = {.command = ID_BITPLANE_WATERSHED_SEPARATION,
              .place = MenuPlace::BitplaneOperators,
              .textId = IDS_BITPLANE_WATERSHED_SEPARATION, .dotsAdded = true},
     .step = {.className = "CCmdBitplaneWatershedSeparate", .nameId = IDS_BITPLANE_STEP_WATERSHED_SEPARATION, .paletteRank = 640},
     .dialog = {.objectName = "CBitplaneOpDlgWatershedSeparate", .title = "Watershed separation"},
     .parameters = {plane("source"), number("minVariation", "Min variation", 9999)},
     .record = {{1, {{.key = "source"}, {.key = "minVariation", .number = 1}}}},
     .run = [](O &o, const Values &v, I) { return o.DoBinaryWatershedSeparate(src(v), v.number("minVariation")); },
     .parameterText =
         [](const Values &v, const PlaneNames &planes) {
             // Here the number is printed with %d and needs no cast, unlike the %ld formats
             // elsewhere. A plane named P and a variation of 12 give "P, ", the words of the
             // string table and then "12".
             return QString::asprintf("%s, %s %d", qUtf8Printable(name(planes, v, "source")),
                                      qUtf8Printable(text(IDS_MIN_VARIATION)), v.number("minVariation"));
         },
     .shows = {"source"}})

LUMAXIS_REGISTER_BITPLANE_OPERATION(
    ClearOutsideROI,
    {.menu = {.command = ID_BITPLANE_CLEAR_OUTSIDE_ROI, .place = MenuPlace::BitplaneOperators, .textId = IDS_BITPLANE_CLEAR_OUTSIDE_ROI, .dotsAdded = true},
     .step = {.className = "CCmdBitplaneClearOutsideROI", .nameId = IDS_BITPLANE_STEP_CLEAR_OUTSIDE_ROI, .paletteRank = 610},
     .dialog = {.objectName = "CBitplaneOpDlgClearOutsideROI", .title = "Clear outside ROI"},
     .parameters = {plane("source"), check("clearTouching", "Also clear objects that touch the ROI")},
     .record = {{1, {{.key = "source"}, {.key = "clearTouching"}}}},
     .run = [](O &o, const Values &v, I) { return o.DoBinaryClearOutsideROI(src(v), v.number("clearTouching")); },
     .parameterText =
         [](const Values &v, const PlaneNames &planes) {
             QString shown = name(planes, v, "source");
             // Only the switched-on state is mentioned. Without it the text is the plane's name
             // alone, as for the simple one-plane steps.
             if (v.number("clearTouching"))
                 shown += QStringLiteral(". ") + text(IDS_ALSO_CLEAR_TOUCHING);
             return shown;
         },
     .shows = {"source"}})

// ---- Two bitplanes

LUMAXIS_REGISTER_BITPLANE_OPERATION(
    Copy,
    {.menu = {.command = ID_BITPLANE_COPY, .place = MenuPlace::BitplaneOperators, .textId = IDS_BITPLANE_COPY, .dotsAdded = true},
     .step = {.className = "CCmdBitplaneCopy", .nameId = IDS_BITPLANE_STEP_COPY, .paletteRank = 690},
     .dialog = {.objectName = "CBitplaneOpDlgCopy", .title = "Copy"},
     .parameters = {plane("source"), plane("destination", "Destination")},
     .record = kTwoPlanesRecord,
     .run = [](O &o, const Values &v, I) { return o.DoBinaryCopy(src(v), dst(v)); },
     .parameterText =
         [](const Values &v, const PlaneNames &planes) {
             // The format ends with a blank, which is part of the text of this step; the otherwise
             // equal format of the invert step has none.
             return QString::asprintf("%s %s %s ", qUtf8Printable(name(planes, v, "source")),
                                      qUtf8Printable(text(IDS_TO)), qUtf8Printable(name(planes, v, "destination")));
         },
     .shows = {"destination"}})

LUMAXIS_REGISTER_BITPLANE_OPERATION(
    Invert,
    {.menu = {.command = ID_BITPLANE_INVERT, .place = MenuPlace::BitplaneOperators, .textId = IDS_BITPLANE_INVERT, .dotsAdded = true},
     .step = {.className = "CCmdBitplaneInvert", .nameId = IDS_BITPLANE_STEP_INVERT, .paletteRank = 760},
     .dialog = {.objectName = "CBitplaneOpDlgInvert", .title = "Invert"},
     .parameters = {plane("source"), plane("destination", "Destination")},
     .record = kTwoPlanesRecord,
     .run = [](O &o, const Values &v, I) { return o.DoBinaryInvert(src(v), dst(v)); },
     .parameterText =
         [](const Values &v, const PlaneNames &planes) {
             return QString::asprintf("%s %s %s", qUtf8Printable(name(planes, v, "source")),
                                      qUtf8Printable(text(IDS_TO)), qUtf8Printable(name(planes, v, "destination")));
         },
     .shows = {"destination"}})

// The two sources are taken out of sight before it runs.
LUMAXIS_REGISTER_BITPLANE_OPERATION(
    LogicalOperators,
    {.menu = {.command = ID_BITPLANE_LOGICAL_OPERATORS, .place = MenuPlace::BitplaneOperators, .textId = IDS_BITPLANE_LOGICAL_OPERATORS, .dotsAdded = true},
     .step = {.className = "CCmdBitplaneBinaryBoolean", .nameId = IDS_BITPLANE_STEP_LOGICAL_OPERATORS, .paletteRank = 530},
     .dialog = {.objectName = "CBitplaneOpDlgBinaryBoolean", .title = "Logical operators"},
     .parameters = {plane("first"), plane("second", "Second bitplane"),
                    {.kind = Kind::Choice,
                     .key = "operator",
                     .label = "Operator",
                     .choices = {QStringLiteral("OR"), QStringLiteral("AND"), QStringLiteral("XOR"), QStringLiteral("NOR"),
                                 QStringLiteral("NAND"), QStringLiteral("NXOR"), QStringLiteral("Minus")}},
                    plane("destination", "Destination")},
     .record = {{1, {{.key = "first"}, {.key = "second"}, {.key = "operator"}, {.key = "destination"}}}},
     .run = [](O &o, const Values &v,
               I) { return o.DoBinaryBoolean(ToPlane(v.number("first")), ToPlane(v.number("second")), v.number("operator"), dst(v)); },
     .parameterText =
         [](const Values &v, const PlaneNames &planes) {
             // The stored operator is the position in the dialog's list, from 0 for OR to 6 for
             // Minus, so 2 is XOR. This name comes from LogicalOperatorName instead of that list,
             // so the two, and the numbers DoBinaryBoolean takes, must keep the same order.
             const QString op = bitplaneoperations::LogicalOperatorName(v.number("operator"));
             return QString::asprintf("%s ", qUtf8Printable(name(planes, v, "first")))
                    + (op.isEmpty() ? QStringLiteral("??") : op) + QLatin1Char(' ')
                    + QString::asprintf("%s %s %s", qUtf8Printable(name(planes, v, "second")),
                                        qUtf8Printable(text(IDS_TO)), qUtf8Printable(name(planes, v, "destination")));
         },
     .shows = {"destination"},
     .hides = {"first", "second"}})

// ---- Objects moved or cleared: the clear forms keep the destination -1, which the operators take as
// "clear". The size operations are edited on the view's planes and image.

LUMAXIS_REGISTER_BITPLANE_OPERATION(
    MoveByChordSize,
    {.menu = {.command = ID_BITPLANE_MOVE_BY_CHORD_SIZE,
              .place = MenuPlace::BitplaneOperators,
              .textId = IDS_BITPLANE_MOVE_BY_CHORD_SIZE, .dotsAdded = true},
     .step = {.className = "CCmdBitplaneMoveByChordSize", .nameId = IDS_BITPLANE_STEP_MOVE_OBJECTS_BY_CHORD_SIZE, .paletteRank = 650},
     .dialog = {.objectName = "CBitplaneOpDlgMoveByChoordSize", .title = "Move objects, by Chord size"},
     .parameters = {plane("source"), destinationOrNone(), number("firstSize", "Size from", std::numeric_limits<int>::max()),
                    number("secondSize", "Size to", std::numeric_limits<int>::max())},
     .record = kSizesRecord,
     .run = [](O &o, const Values &v,
               I) { return o.DoBinaryChordSize(src(v), dst(v), v.number("firstSize"), v.number("secondSize")); },
     .parameterText = moveBySizeText,
     .shows = {"source", "destination"},
     .withImage = true,
     .editOnImage = true})

LUMAXIS_REGISTER_BITPLANE_OPERATION(
    ClearByChordSize,
    {.menu = {.command = ID_BITPLANE_CLEAR_BY_CHORD_SIZE,
              .place = MenuPlace::BitplaneOperators,
              .textId = IDS_BITPLANE_CLEAR_BY_CHORD_SIZE, .dotsAdded = true},
     .step = {.className = "CCmdBitplaneClearByChordSize", .nameId = IDS_BITPLANE_STEP_CLEAR_OBJECTS_BY_CHORD_SIZE, .paletteRank = 660,
              .base = "CCmdBitplaneMoveByChordSize"},
     .dialog = {.objectName = "CBitplaneOpDlgClearByChoordSize", .title = "Clear objects, by Chord size"},
     .parameters = {plane("source"), number("firstSize", "Size from", std::numeric_limits<int>::max()),
                    number("secondSize", "Size to", std::numeric_limits<int>::max())},
     .record = kSizesRecord,
     .run = [](O &o, const Values &v,
               I) { return o.DoBinaryChordSize(src(v), dst(v), v.number("firstSize"), v.number("secondSize")); },
     .parameterText = clearBySizeText,
     .shows = {"source", "destination"},
     .withImage = true,
     .clears = true,
     .editOnImage = true})

LUMAXIS_REGISTER_BITPLANE_OPERATION(
    MoveByPixelSize,
    {.menu = {.command = ID_BITPLANE_MOVE_BY_PIXEL_SIZE,
              .place = MenuPlace::BitplaneOperators,
              .textId = IDS_BITPLANE_MOVE_BY_PIXEL_SIZE, .dotsAdded = true},
     .step = {.className = "CCmdBitplaneMoveByPixelSize", .nameId = IDS_BITPLANE_STEP_MOVE_OBJECTS_BY_PIXEL_SIZE, .paletteRank = 670,
              .base = "CCmdBitplaneMoveByChordSize"},
     .dialog = {.objectName = "CBitplaneOpDlgMoveByPixelSize", .title = "Move objects, by pixel size"},
     .parameters = {plane("source"), destinationOrNone(), number("firstSize", "Size from", std::numeric_limits<int>::max()),
                    number("secondSize", "Size to", std::numeric_limits<int>::max())},
     .record = kSizesRecord,
     .run = [](O &o, const Values &v,
               I) { return o.DoBinaryTrap(src(v), dst(v), v.number("firstSize"), v.number("secondSize")); },
     .parameterText = moveBySizeText,
     .shows = {"source", "destination"},
     .withImage = true,
     .editOnImage = true})

LUMAXIS_REGISTER_BITPLANE_OPERATION(
    ClearByPixelSize,
    {.menu = {.command = ID_BITPLANE_CLEAR_BY_PIXEL_SIZE,
              .place = MenuPlace::BitplaneOperators,
              .textId = IDS_BITPLANE_CLEAR_BY_PIXEL_SIZE, .dotsAdded = true},
     .step = {.className = "CCmdBitplaneClearByPixelSize", .nameId = IDS_BITPLANE_STEP_CLEAR_OBJECTS_BY_PIXEL_SIZE, .paletteRank = 680,
              .base = "CCmdBitplaneMoveByPixelSize"},
     .dialog = {.objectName = "CBitplaneOpDlgClearByPixelSize", .title = "Clear objects, by pixel size"},
     .parameters = {plane("source"), number("firstSize", "Size from", std::numeric_limits<int>::max()),
                    number("secondSize", "Size to", std::numeric_limits<int>::max())},
     .record = kSizesRecord,
     .run = [](O &o, const Values &v,
               I) { return o.DoBinaryTrap(src(v), dst(v), v.number("firstSize"), v.number("secondSize")); },
     .parameterText = clearBySizeText,
     .shows = {"source", "destination"},
     .withImage = true,
     .clears = true,
     .editOnImage = true})

LUMAXIS_REGISTER_BITPLANE_OPERATION(
    MoveByIntersection,
    {.menu = {.command = ID_BITPLANE_MOVE_BY_INTERSECTION,
              .place = MenuPlace::BitplaneOperators,
              .textId = IDS_BITPLANE_MOVE_BY_INTERSECTION, .dotsAdded = true},
     .step = {.className = "CCmdMoveByIntersection", .nameId = IDS_BITPLANE_STEP_MOVE_OBJECTS_BY_INTERSECTION, .paletteRank = 740},
     .dialog = {.objectName = "CBitplaneOpDlgMoveByIntersection", .title = "Move objects, by intersection"},
     .parameters = {plane("source"), plane("intersecting", "Second bitplane"), destinationOrNone()},
     .record = kIntersectionRecord,
     .run = [](O &o, const Values &v,
               I) { return o.DoBinaryIntersectTransfer(src(v), ToPlane(v.number("intersecting")), dst(v)); },
     .parameterText =
         [](const Values &v, const PlaneNames &planes) {
             // The piece added here starts with a blank because intersectionText ends without one.
             return intersectionText(v, planes)
                    + QString::asprintf(" %s %s", qUtf8Printable(text(IDS_TO)),
                                        qUtf8Printable(name(planes, v, "destination")));
         },
     .shows = {"source", "destination"}})

LUMAXIS_REGISTER_BITPLANE_OPERATION(
    ClearByIntersection,
    {.menu = {.command = ID_BITPLANE_CLEAR_BY_INTERSECTION,
              .place = MenuPlace::BitplaneOperators,
              .textId = IDS_BITPLANE_CLEAR_BY_INTERSECTION, .dotsAdded = true},
     .step = {.className = "CCmdClearByIntersection", .nameId = IDS_BITPLANE_STEP_CLEAR_OBJECTS_BY_INTERSECTION, .paletteRank = 750,
              .base = "CCmdMoveByIntersection"},
     .dialog = {.objectName = "CBitplaneOpDlgClearByIntersection", .title = "Clear objects, by intersection"},
     .parameters = {plane("source"), plane("intersecting", "Second bitplane")},
     .record = kIntersectionRecord,
     .run = [](O &o, const Values &v,
               I) { return o.DoBinaryIntersectTransfer(src(v), ToPlane(v.number("intersecting")), dst(v)); },
     .parameterText = intersectionText,
     .shows = {"source", "destination"},
     .clears = true})

// The feature operations: a dialog class of their own (the feature, the limits and their unit) and a
// step class of their own (BitplaneSteps.h); the limits are converted with the image's calibration.

int transferByLimit(O &o, const Values &v, I image)
{
    // Shared by the move and the clear form, which differ only in the destination the values hold.
    // The unit is stored as a number but passed on by name, and the image goes along unchanged,
    // since the limits are converted inside the operators.
    return o.DoObjectTransferByLimit(src(v), dst(v), v.number("feature"), image, v.number("limitType"),
                                     v.real("minimum"), v.real("maximum"),
                                     bitplaneoperations::LimitUnitName(v.number("limitUnit")));
}

// The unit is stored ahead of the feature and the limits, which is not the order of the call
// above. Only the two limits are stored as doubles; the other fields are whole numbers, including
// the unit, which is an index and not its name.
const std::vector<RecordLevel> kFeatureRecord = {{1,
                                                  {{.key = "source"},
                                                   {.key = "destination"},
                                                   {.key = "limitUnit"},
                                                   {.key = "feature"},
                                                   {.key = "limitType"},
                                                   {.key = "minimum", .type = Type::Double},
                                                   {.key = "maximum", .type = Type::Double}}}};

// Only the planes are listed as parameters and no text function is given. The keys for the
// feature, the limits and the unit appear in the record and in transferByLimit alone, so their
// names must be kept in step between those two and the step's own class.
LUMAXIS_REGISTER_BITPLANE_OPERATION(
    MoveByFeature,
    {.menu = {.command = ID_BITPLANE_MOVE_BY_FEATURE, .place = MenuPlace::BitplaneOperators, .textId = IDS_BITPLANE_MOVE_BY_FEATURE, .dotsAdded = true},
     .step = {.className = "CCmdMoveByFeatureSize", .nameId = IDS_BITPLANE_STEP_MOVE_OBJECTS_BY_FEATURE, .paletteRank = 700},
     .dialog = {.objectName = "CBitplaneOpDlgMoveByFeatureSize", .title = "Move objects, by feature"},
     .parameters = {plane("source"), destinationOrNone()},
     .record = kFeatureRecord,
     .run = transferByLimit,
     .shows = {"source", "destination"},
     .withImage = true,
     .editOnImage = true,
     .stepOfItsOwn = true})

LUMAXIS_REGISTER_BITPLANE_OPERATION(
    ClearByFeature,
    {.menu = {.command = ID_BITPLANE_CLEAR_BY_FEATURE, .place = MenuPlace::BitplaneOperators, .textId = IDS_BITPLANE_CLEAR_BY_FEATURE, .dotsAdded = true},
     .step = {.className = "CCmdClearByFeatureSize", .nameId = IDS_BITPLANE_STEP_CLEAR_OBJECTS_BY_FEATURE, .paletteRank = 710},
     .dialog = {.objectName = "CBitplaneOpDlgClearByFeatureSize", .title = "Clear objects, by feature"},
     .parameters = {plane("source")},
     .record = kFeatureRecord,
     .run = transferByLimit,
     .shows = {"source", "destination"},
     .withImage = true,
     .clears = true,
     .editOnImage = true,
     .stepOfItsOwn = true})

// ---- Grids

LUMAXIS_REGISTER_BITPLANE_OPERATION(
    RadialGrid,
    {.menu = {.command = ID_BITPLANE_RADIAL_GRID, .place = MenuPlace::BitplaneOperators, .textId = IDS_BITPLANE_RADIAL_GRID, .dotsAdded = true},
     .step = {.className = "CCmdRadialGrid", .nameId = IDS_BITPLANE_STEP_RADIAL_GRID, .paletteRank = 720},
     .dialog = {.objectName = "CBitplaneOpDlgRadialGrid", .title = "Radial grid"},
     .parameters = {plane("bitplane"), number("circles", "Circles"), number("diagonals", "Diagonal lines"),
                    check("extendToFrame", "Extend to frame")},
     .record = {{1,
                 {{.key = "bitplane"},
                  {.key = "circles", .number = 1},
                  {.key = "diagonals", .number = 1},
                  {.key = "extendToFrame"}}}},
     .run = [](O &o, const Values &v, I) {
         // The diagonals go before the circles in this call, while the dialog, the record and the
         // text have the circles first. Both are plain numbers, so the compiler would not notice
         // an exchange.
         return o.DrawRadialGrid(ToPlane(v.number("bitplane")), v.number("diagonals"), v.number("circles"),
                                 v.number("extendToFrame"), kGridThickness);
     },
     .parameterText =
         [](const Values &v, const PlaneNames &planes) {
             // The separating comma belongs to this piece, so it disappears together with the
             // words when the option is off.
             const QString extend =
                 v.number("extendToFrame") ? QStringLiteral(", ") + text(IDS_EXTEND_TO_FRAME) : QString();
             // With a plane P, 3 circles and 4 diagonals the text starts "P, 3", then come the
             // word for circles, the word for "and", "4" and the word for diagonals, each taken
             // from the string table.
             return QString::asprintf("%s, %ld %s %s %ld %s %s", qUtf8Printable(name(planes, v, "bitplane")),
                                      long(v.number("circles")), qUtf8Printable(text(IDS_CIRCLES)),
                                      qUtf8Printable(text(IDS_AND)), long(v.number("diagonals")),
                                      qUtf8Printable(text(IDS_DIAGONALS)), qUtf8Printable(extend));
         },
     .shows = {"bitplane"}})

LUMAXIS_REGISTER_BITPLANE_OPERATION(
    SquareGrid,
    {.menu = {.command = ID_BITPLANE_SQUARE_GRID, .place = MenuPlace::BitplaneOperators, .textId = IDS_BITPLANE_SQUARE_GRID, .dotsAdded = true},
     .step = {.className = "CCmdSquareGrid", .nameId = IDS_BITPLANE_STEP_SQUARE_GRID, .paletteRank = 730},
     .dialog = {.objectName = "CBitplaneOpDlgSquareGrid", .title = "Square grid"},
     .parameters = {plane("bitplane"), number("countA", "Lines across"), number("countB", "Lines down"),
                    check("withFrame", "With frame")},
     .record = {{1,
                 {{.key = "bitplane"},
                  {.key = "countB", .number = 2},
                  {.key = "countA", .number = 2},
                  {.key = "withFrame"}}}},
     .run = [](O &o, const Values &v, I) {
         // The first count is the lines across and the second the lines down. The record stores
         // them the other way round, countB first, which does no harm because both are fetched by
         // key; do not reorder the record to match this call.
         return o.DrawGrid(ToPlane(v.number("bitplane")), v.number("countA"), v.number("countB"), v.number("withFrame"),
                           kGridThickness);
     },
     .parameterText =
         [](const Values &v, const PlaneNames &planes) {
             // With 4 lines across and 3 down this shows "(4 x 3)" after the plane's name. The
             // text created inside the conditional lives until the end of the full expression, so
             // its pointer is still valid while asprintf reads it.
             return QString::asprintf("%s, (%ld x %ld) %s", qUtf8Printable(name(planes, v, "bitplane")),
                                      long(v.number("countA")), long(v.number("countB")),
                                      v.number("withFrame") ? qUtf8Printable(text(IDS_WITH_FRAME)) : "");
         },
     .shows = {"bitplane"}})

} // namespace bitplaneregistrations
