#include "libs/bitplanes/widgets/BitplaneOperations.h"

#include "libs/imaging/BitplaneOperators.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"

#include <QByteArray>

#include <limits>

namespace {

using Dlg = CBitplaneOperatorDlg;
using O = CBitplaneOperators;
using V = BitplaneOpValues;
using I = const CImageInfo *;
using bitplaneoperations::ToPlane;

constexpr unsigned kPlain = Dlg::Source | Dlg::Cycles | Dlg::Kernel;
constexpr unsigned kBySize = kPlain | Dlg::BySize | Dlg::Size;
constexpr unsigned kDelta = kPlain | Dlg::Destination;
constexpr unsigned kToEnd = kPlain | Dlg::ToEnd;
constexpr unsigned kToEndDelta = kToEnd | Dlg::Destination;
constexpr unsigned kMove = Dlg::Source | Dlg::Destination | Dlg::DestinationMayBeNone;
constexpr unsigned kClear = Dlg::Source | Dlg::Clears;

// The grids are drawn one pixel wide.
constexpr int kGridThickness = 1;

int src(const V &v)
{
    return ToPlane(v.source);
}

int dst(const V &v)
{
    return ToPlane(v.destination);
}

template <typename Dialog>
std::unique_ptr<CBitplaneOperatorDlg> ownDialog(const BitplaneOperation &, CBitplaneBuffer *buffer, QWidget *view,
                                                CImageInfo *image)
{
    return std::make_unique<Dialog>(buffer, view, image);
}

int transferByLimit(O &o, const V &v, I image)
{
    return o.DoObjectTransferByLimit(src(v), dst(v), v.feature, image, v.limitType, v.minimum, v.maximum,
                                     Dlg::GetUnitCodeName(v.limitUnit));
}

} // namespace

namespace bitplaneoperations {

int ToPlane(int index)
{
    return index < std::numeric_limits<int>::max() ? index + 1 : -1;
}

const std::vector<BitplaneOperation> &All()
{
    // The operations without a destination of their own write their source; the clear forms hold
    // the destination -1, which the operators take as "clear".
    static const std::vector<BitplaneOperation> operations = {
        {ID_BITPLANE_ERODE, "CBitplaneOpDlgErode", "Erode", kBySize, "CCmdBitplaneErode", IDS_BITPLANE_STEP_ERODE,
         [](O &o, const V &v, I) { return o.DoBinaryErode(src(v), src(v), v.kernel, v.cycles); }},
        {ID_BITPLANE_DILATE, "CBitplaneOpDlgDilate", "Dilate", kBySize, "CCmdBitplaneDilate", IDS_BITPLANE_STEP_DILATE,
         [](O &o, const V &v, I) { return o.DoBinaryDilate(src(v), src(v), v.kernel, v.cycles); }},
        {ID_BITPLANE_CLOSE, "CBitplaneOpDlgClose", "Close", kPlain, "CCmdBitplaneClose", IDS_BITPLANE_STEP_CLOSE,
         [](O &o, const V &v, I) { return o.DoBinaryClose(src(v), src(v), v.kernel, v.cycles); }},
        {ID_BITPLANE_OPEN, "CBitplaneOpDlgOpen", "Open", kPlain, "CCmdBitplaneOpen", IDS_BITPLANE_STEP_OPEN,
         [](O &o, const V &v, I) { return o.DoBinaryOpen(src(v), src(v), v.kernel, v.cycles); }},
        {ID_BITPLANE_CONVEX_HULL, "CBitplaneOpDlgConvexHull", "Convex hull", kPlain, "CCmdBitplaneConvexHull",
         IDS_BITPLANE_STEP_CONVEX_HULL, [](O &o, const V &v, I) { return o.DoBinaryConvexHull(src(v), v.kernel, v.cycles); }},
        {ID_BITPLANE_SEED, "CBitplaneOpDlgSeed", "Seed", kPlain, "CCmdBitplaneSeed", IDS_BITPLANE_STEP_SEED,
         [](O &o, const V &v, I) { return o.DoBinarySeed(src(v), v.kernel); }},
        {ID_BITPLANE_DELTA_DILATE, "CBitplaneOpDlgDeltaDilate", "Delta dilate", kDelta, "CCmdBitplaneDeltaDilate",
         IDS_BITPLANE_STEP_DELTA_DILATE,
         [](O &o, const V &v, I) { return o.DoBinaryDeltaDilate(src(v), dst(v), v.kernel, v.cycles); }},
        {ID_BITPLANE_DELTA_ERODE, "CBitplaneOpDlgDeltaErode", "Delta erode", kDelta, "CCmdBitplaneDeltaErode",
         IDS_BITPLANE_STEP_DELTA_ERODE,
         [](O &o, const V &v, I) { return o.DoBinaryDeltaErode(src(v), dst(v), v.kernel, v.cycles); }},
        {ID_BITPLANE_DELTA_CONVEX_HULL, "CBitplaneOpDlgDeltaConvexHull", "Delta convex hull", kDelta,
         "CCmdBitplaneDeltaConvexHull", IDS_BITPLANE_STEP_DELTA_CONVEX_HULL,
         [](O &o, const V &v, I) { return o.DoBinaryDeltaConvexHull(src(v), dst(v), v.kernel, v.cycles); }},
        {ID_BITPLANE_PRUNE, "CBitplaneOpDlgPrune", "Prune", kToEnd, "CCmdBitplanePrune", IDS_BITPLANE_STEP_PRUNE,
         [](O &o, const V &v, I) { return o.DoBinaryPrune(src(v), v.kernel, v.cycles); }},
        {ID_BITPLANE_THICKEN, "CBitplaneOpDlgThick", "Thick", kToEnd, "CCmdBitplaneThick", IDS_BITPLANE_STEP_THICK,
         [](O &o, const V &v, I) { return o.DoBinaryThicken(src(v), v.kernel, v.cycles); }},
        {ID_BITPLANE_THIN, "CBitplaneOpDlgThin", "Thin", kToEnd, "CCmdBitplaneThin", IDS_BITPLANE_STEP_THIN,
         [](O &o, const V &v, I) { return o.DoBinaryThin(src(v), v.kernel, v.cycles); }},
        {ID_BITPLANE_DELTA_PRUNE, "CBitplaneOpDlgDeltaPrune", "Delta prune", kToEndDelta, "CCmdBitplaneDeltaPrune",
         IDS_BITPLANE_STEP_DELTA_PRUNE,
         [](O &o, const V &v, I) { return o.DoBinaryDeltaPrune(src(v), dst(v), v.kernel, v.cycles); }},
        {ID_BITPLANE_DELTA_THICKEN, "CBitplaneOpDlgDeltaThick", "Delta thick", kToEndDelta, "CCmdBitplaneDeltaThick",
         IDS_BITPLANE_STEP_DELTA_THICK,
         [](O &o, const V &v, I) { return o.DoBinaryDeltaThicken(src(v), dst(v), v.kernel, v.cycles); }},
        {ID_BITPLANE_DELTA_THIN, "CBitplaneOpDlgDeltaThin", "Delta thin", kToEndDelta, "CCmdBitplaneDeltaThin",
         IDS_BITPLANE_STEP_DELTA_THIN,
         [](O &o, const V &v, I) { return o.DoBinaryDeltaThin(src(v), dst(v), v.kernel, v.cycles); }},
        // One bitplane
        {ID_BITPLANE_BOUNDARY_FILL, "CBitplaneOpDlgBoundaryFill", "Boundary fill", Dlg::Source,
         "CCmdBitplaneBoundaryFill", IDS_BITPLANE_STEP_BOUNDARY_FILL,
         [](O &o, const V &v, I) { return o.DoBinaryBoundaryFill(src(v)); }},
        {ID_BITPLANE_BORDER_ELIMINATION, "CBitplaneOpDlgBorderElimination", "Border elimination",
         Dlg::Source | Dlg::Borders, "CCmdBitplaneBorderElimination", IDS_BITPLANE_STEP_BORDER_ELIMINATION,
         [](O &o, const V &v, I) {
             return o.DoBinaryBorderElimination(src(v), v.borders[0], v.borders[1], v.borders[2], v.borders[3]);
         }},
        {ID_BITPLANE_CLEAR, "CBitplaneOpDlgClear", "Clear bitplane", Dlg::Source, "CCmdBitplaneClear",
         IDS_BITPLANE_STEP_CLEAR_BITPLANE, [](O &o, const V &v, I) { return o.DoBinaryClear(src(v)); }},
        {ID_BITPLANE_FILL_HOLES, "CBitplaneOpDlgFill", "Fill holes", Dlg::Source, "CCmdBitplaneFill",
         IDS_BITPLANE_STEP_FILL_HOLES, [](O &o, const V &v, I) { return o.DoBinaryFill(src(v)); }},
        {ID_BITPLANE_SEPARATE, "CBitplaneOpDlgSeparate", "Separate", Dlg::Source, "CCmdBitplaneSeparate",
         IDS_BITPLANE_STEP_SEPARATE, [](O &o, const V &v, I) { return o.DoBinarySeparate(src(v), 0); }},
        {ID_BITPLANE_WATERSHED_SEPARATION, "CBitplaneOpDlgWatershedSeparate", "Watershed separation",
         Dlg::Source | Dlg::MinVariation, "CCmdBitplaneWatershedSeparate", IDS_BITPLANE_STEP_WATERSHED_SEPARATION,
         [](O &o, const V &v, I) { return o.DoBinaryWatershedSeparate(src(v), v.minVariation); }},
        {ID_BITPLANE_CLEAR_OUTSIDE_ROI, "CBitplaneOpDlgClearOutsideROI", "Clear outside ROI",
         Dlg::Source | Dlg::ClearTouching, "CCmdBitplaneClearOutsideROI", IDS_BITPLANE_STEP_CLEAR_OUTSIDE_ROI,
         [](O &o, const V &v, I) { return o.DoBinaryClearOutsideROI(src(v), v.clearTouching); }},
        // Two bitplanes
        {ID_BITPLANE_COPY, "CBitplaneOpDlgCopy", "Copy", Dlg::Source | Dlg::Destination, "CCmdBitplaneCopy",
         IDS_BITPLANE_STEP_COPY, [](O &o, const V &v, I) { return o.DoBinaryCopy(src(v), dst(v)); }},
        {ID_BITPLANE_INVERT, "CBitplaneOpDlgInvert", "Invert", Dlg::Source | Dlg::Destination, "CCmdBitplaneInvert",
         IDS_BITPLANE_STEP_INVERT, [](O &o, const V &v, I) { return o.DoBinaryInvert(src(v), dst(v)); }},
        {ID_BITPLANE_LOGICAL_OPERATORS, "CBitplaneOpDlgBinaryBoolean", "Logical operators",
         Dlg::Source | Dlg::Second | Dlg::Operation | Dlg::Destination, "CCmdBitplaneBinaryBoolean",
         IDS_BITPLANE_STEP_LOGICAL_OPERATORS,
         [](O &o, const V &v, I) { return o.DoBinaryBoolean(src(v), ToPlane(v.second), v.operation, dst(v)); }},
        // Objects moved or cleared
        {ID_BITPLANE_MOVE_BY_CHORD_SIZE, "CBitplaneOpDlgMoveByChoordSize", "Move objects, by Chord size",
         kMove | Dlg::Sizes, "CCmdBitplaneMoveByChordSize", IDS_BITPLANE_STEP_MOVE_OBJECTS_BY_CHORD_SIZE,
         [](O &o, const V &v, I) { return o.DoBinaryChordSize(src(v), dst(v), v.firstSize, v.secondSize); }, true},
        {ID_BITPLANE_CLEAR_BY_CHORD_SIZE, "CBitplaneOpDlgClearByChoordSize", "Clear objects, by Chord size",
         kClear | Dlg::Sizes, "CCmdBitplaneClearByChordSize", IDS_BITPLANE_STEP_CLEAR_OBJECTS_BY_CHORD_SIZE,
         [](O &o, const V &v, I) { return o.DoBinaryChordSize(src(v), dst(v), v.firstSize, v.secondSize); }, true},
        {ID_BITPLANE_MOVE_BY_PIXEL_SIZE, "CBitplaneOpDlgMoveByPixelSize", "Move objects, by pixel size",
         kMove | Dlg::Sizes, "CCmdBitplaneMoveByPixelSize", IDS_BITPLANE_STEP_MOVE_OBJECTS_BY_PIXEL_SIZE,
         [](O &o, const V &v, I) { return o.DoBinaryTrap(src(v), dst(v), v.firstSize, v.secondSize); }, true},
        {ID_BITPLANE_CLEAR_BY_PIXEL_SIZE, "CBitplaneOpDlgClearByPixelSize", "Clear objects, by pixel size",
         kClear | Dlg::Sizes, "CCmdBitplaneClearByPixelSize", IDS_BITPLANE_STEP_CLEAR_OBJECTS_BY_PIXEL_SIZE,
         [](O &o, const V &v, I) { return o.DoBinaryTrap(src(v), dst(v), v.firstSize, v.secondSize); }, true},
        {ID_BITPLANE_MOVE_BY_INTERSECTION, "CBitplaneOpDlgMoveByIntersection", "Move objects, by intersection",
         kMove | Dlg::Second, "CCmdMoveByIntersection", IDS_BITPLANE_STEP_MOVE_OBJECTS_BY_INTERSECTION,
         [](O &o, const V &v, I) { return o.DoBinaryIntersectTransfer(src(v), ToPlane(v.second), dst(v)); }},
        {ID_BITPLANE_CLEAR_BY_INTERSECTION, "CBitplaneOpDlgClearByIntersection", "Clear objects, by intersection",
         kClear | Dlg::Second, "CCmdClearByIntersection", IDS_BITPLANE_STEP_CLEAR_OBJECTS_BY_INTERSECTION,
         [](O &o, const V &v, I) { return o.DoBinaryIntersectTransfer(src(v), ToPlane(v.second), dst(v)); }},
        {ID_BITPLANE_MOVE_BY_FEATURE, "CBitplaneOpDlgMoveByFeatureSize", "Move objects, by feature", kMove,
         "CCmdMoveByFeatureSize", IDS_BITPLANE_STEP_MOVE_OBJECTS_BY_FEATURE, transferByLimit, true,
         ownDialog<CBitplaneOpDlgMoveByFeatureSize>},
        {ID_BITPLANE_CLEAR_BY_FEATURE, "CBitplaneOpDlgClearByFeatureSize", "Clear objects, by feature", kClear,
         "CCmdClearByFeatureSize", IDS_BITPLANE_STEP_CLEAR_OBJECTS_BY_FEATURE, transferByLimit, true,
         ownDialog<CBitplaneOpDlgClearByFeatureSize>},
        // Grids
        {ID_BITPLANE_RADIAL_GRID, "CBitplaneOpDlgRadialGrid", "Radial grid", Dlg::Source | Dlg::RadialGrid,
         "CCmdRadialGrid", IDS_BITPLANE_STEP_RADIAL_GRID,
         [](O &o, const V &v, I) { return o.DrawRadialGrid(src(v), v.diagonals, v.circles, v.extendToFrame, kGridThickness); }},
        {ID_BITPLANE_SQUARE_GRID, "CBitplaneOpDlgSquareGrid", "Square grid", Dlg::Source | Dlg::SquareGrid,
         "CCmdSquareGrid", IDS_BITPLANE_STEP_SQUARE_GRID,
         [](O &o, const V &v, I) { return o.DrawGrid(src(v), v.countA, v.countB, v.withFrame, kGridThickness); }},
    };
    return operations;
}

const BitplaneOperation *ForCommand(int command)
{
    for (const BitplaneOperation &operation : All()) {
        if (operation.command == command)
            return &operation;
    }
    return nullptr;
}

const BitplaneOperation *ForDialogClass(const char *dialogClass)
{
    for (const BitplaneOperation &operation : All()) {
        if (qstrcmp(operation.dialogClass, dialogClass) == 0)
            return &operation;
    }
    return nullptr;
}

const BitplaneOperation *ForStepClass(const char *stepClass)
{
    for (const BitplaneOperation &operation : All()) {
        if (qstrcmp(operation.stepClass, stepClass) == 0)
            return &operation;
    }
    return nullptr;
}

std::unique_ptr<CBitplaneOperatorDlg> MakeDialog(const BitplaneOperation &operation, CBitplaneBuffer *buffer,
                                                 QWidget *view, CImageInfo *image)
{
    if (!operation.withImage)
        image = nullptr;
    if (operation.dialog)
        return operation.dialog(operation, buffer, view, image);
    return std::make_unique<CBitplaneOperationDlg>(operation, buffer, view, image);
}

} // namespace bitplaneoperations

CBitplaneOperationDlg::CBitplaneOperationDlg(const BitplaneOperation &operation, CBitplaneBuffer *buffer,
                                             QWidget *view, CImageInfo *image)
    : CBitplaneOperatorDlg(operation.dialogClass, QString::fromLatin1(operation.title), operation.fields, buffer, view,
                           image)
    , m_operation(operation)
{
}

int CBitplaneOperationDlg::RunOperation(CBitplaneOperators &operators) const
{
    BitplaneOpValues values = m_values;
    // "To end" repeats until nothing changes.
    if ((GetFields() & ToEnd) && values.toEnd)
        values.cycles = -1;
    return m_operation.run(operators, values, GetImage());
}
