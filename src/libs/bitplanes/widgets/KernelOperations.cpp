/*
 * Holds the table of kernel operations and the dialog that runs one of them. Each row ties a menu
 * command, a dialog and a routine step to a small function that adapts one method of
 * CBitplaneOperators to a common signature. The three lookups search the table by one key each and
 * hand out pointers into it. CKernelOperationDlg turns the values of its form into the arguments
 * the row's function expects.
 */
#include "libs/bitplanes/widgets/KernelOperations.h"

#include "libs/imaging/BitplaneOperators.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"

#include <QByteArray>

namespace {

using Dlg = CBitplaneOperatorDlg;
using O = CBitplaneOperators;

// The masks build on one another and are used twice: the base dialog gets them as the fields of
// the form, and RunOperation tests Destination and ToEnd in them to choose its arguments.
constexpr unsigned kPlain = Dlg::Source | Dlg::Cycles | Dlg::Kernel;
constexpr unsigned kBySize = kPlain | Dlg::BySize | Dlg::Size;
constexpr unsigned kDelta = kPlain | Dlg::Destination;
constexpr unsigned kToEnd = kPlain | Dlg::ToEnd;
// Carries both bits RunOperation tests, so these operations write to a plane of their own and can
// also repeat to the end.
constexpr unsigned kToEndDelta = kToEnd | Dlg::Destination;

// The dialog's 1-based plane of an index: -1 (none) gives 0; any other index outside 0..15 gives -1,
// which every operation refuses.
int dialogPlane(int index)
{
    // Index 0 gives 1 and 15 gives 16, while 16 and -2 both give -1.
    return index >= 0 && index < 16 ? index + 1 : index == -1 ? 0 : -1;
}

} // namespace

namespace kerneloperations {

// The table is built on the first call and not changed afterwards, so pointers and references to
// its rows stay valid while the program runs.
const std::vector<KernelOperation> &All()
{
    // The values of a row follow the member order of KernelOperation. The lambdas capture nothing,
    // which lets them convert to the plain function pointer in run; a parameter is left unnamed
    // where the operator's method does not take it, as with the destination of Prune.
    static const std::vector<KernelOperation> operations = {
        {ID_BITPLANE_ERODE, "CBitplaneOpDlgErode", "Erode", kBySize, "CCmdBitplaneErode", IDS_BITPLANE_STEP_ERODE,
         [](O &o, int s, int d, int k, int c) { return o.DoBinaryErode(s, d, k, c); }},
        {ID_BITPLANE_DILATE, "CBitplaneOpDlgDilate", "Dilate", kBySize, "CCmdBitplaneDilate", IDS_BITPLANE_STEP_DILATE,
         [](O &o, int s, int d, int k, int c) { return o.DoBinaryDilate(s, d, k, c); }},
        {ID_BITPLANE_CLOSE, "CBitplaneOpDlgClose", "Close", kPlain, "CCmdBitplaneClose", IDS_BITPLANE_STEP_CLOSE,
         [](O &o, int s, int d, int k, int c) { return o.DoBinaryClose(s, d, k, c); }},
        {ID_BITPLANE_OPEN, "CBitplaneOpDlgOpen", "Open", kPlain, "CCmdBitplaneOpen", IDS_BITPLANE_STEP_OPEN,
         [](O &o, int s, int d, int k, int c) { return o.DoBinaryOpen(s, d, k, c); }},
        {ID_BITPLANE_CONVEX_HULL, "CBitplaneOpDlgConvexHull", "Convex hull", kPlain, "CCmdBitplaneConvexHull",
         IDS_BITPLANE_STEP_CONVEX_HULL, [](O &o, int s, int, int k, int c) { return o.DoBinaryConvexHull(s, k, c); }},
        {ID_BITPLANE_SEED, "CBitplaneOpDlgSeed", "Seed", kPlain, "CCmdBitplaneSeed", IDS_BITPLANE_STEP_SEED,
         [](O &o, int s, int, int k, int) { return o.DoBinarySeed(s, k); }},
        {ID_BITPLANE_DELTA_DILATE, "CBitplaneOpDlgDeltaDilate", "Delta dilate", kDelta, "CCmdBitplaneDeltaDilate",
         IDS_BITPLANE_STEP_DELTA_DILATE, [](O &o, int s, int d, int k, int c) { return o.DoBinaryDeltaDilate(s, d, k, c); }},
        {ID_BITPLANE_DELTA_ERODE, "CBitplaneOpDlgDeltaErode", "Delta erode", kDelta, "CCmdBitplaneDeltaErode",
         IDS_BITPLANE_STEP_DELTA_ERODE, [](O &o, int s, int d, int k, int c) { return o.DoBinaryDeltaErode(s, d, k, c); }},
        {ID_BITPLANE_DELTA_CONVEX_HULL, "CBitplaneOpDlgDeltaConvexHull", "Delta convex hull", kDelta,
         "CCmdBitplaneDeltaConvexHull", IDS_BITPLANE_STEP_DELTA_CONVEX_HULL,
         [](O &o, int s, int d, int k, int c) { return o.DoBinaryDeltaConvexHull(s, d, k, c); }},
        {ID_BITPLANE_PRUNE, "CBitplaneOpDlgPrune", "Prune", kToEnd, "CCmdBitplanePrune", IDS_BITPLANE_STEP_PRUNE,
         [](O &o, int s, int, int k, int c) { return o.DoBinaryPrune(s, k, c); }},
        {ID_BITPLANE_THICKEN, "CBitplaneOpDlgThick", "Thick", kToEnd, "CCmdBitplaneThick", IDS_BITPLANE_STEP_THICK,
         [](O &o, int s, int, int k, int c) { return o.DoBinaryThicken(s, k, c); }},
        {ID_BITPLANE_THIN, "CBitplaneOpDlgThin", "Thin", kToEnd, "CCmdBitplaneThin", IDS_BITPLANE_STEP_THIN,
         [](O &o, int s, int, int k, int c) { return o.DoBinaryThin(s, k, c); }},
        {ID_BITPLANE_DELTA_PRUNE, "CBitplaneOpDlgDeltaPrune", "Delta prune", kToEndDelta, "CCmdBitplaneDeltaPrune",
         IDS_BITPLANE_STEP_DELTA_PRUNE, [](O &o, int s, int d, int k, int c) { return o.DoBinaryDeltaPrune(s, d, k, c); }},
        {ID_BITPLANE_DELTA_THICKEN, "CBitplaneOpDlgDeltaThick", "Delta thick", kToEndDelta, "CCmdBitplaneDeltaThick",
         IDS_BITPLANE_STEP_DELTA_THICK, [](O &o, int s, int d, int k, int c) { return o.DoBinaryDeltaThicken(s, d, k, c); }},
        {ID_BITPLANE_DELTA_THIN, "CBitplaneOpDlgDeltaThin", "Delta thin", kToEndDelta, "CCmdBitplaneDeltaThin",
         IDS_BITPLANE_STEP_DELTA_THIN, [](O &o, int s, int d, int k, int c) { return o.DoBinaryDeltaThin(s, d, k, c); }},
    };
    return operations;
}

const KernelOperation *ForCommand(int command)
{
    // Iterates by reference because the address of the row is returned; a copy would be gone after
    // the loop. The first match wins, so a command belongs in one row only.
    for (const KernelOperation &operation : All()) {
        if (operation.command == command)
            return &operation;
    }
    return nullptr;
}

const KernelOperation *ForDialogClass(const char *dialogClass)
{
    for (const KernelOperation &operation : All()) {
        // Compares the text, not the addresses, and accepts null, which matches no row since each
        // has a dialog class.
        if (qstrcmp(operation.dialogClass, dialogClass) == 0)
            return &operation;
    }
    return nullptr;
}

const KernelOperation *ForStepClass(const char *stepClass)
{
    for (const KernelOperation &operation : All()) {
        // The match is exact and case-sensitive, and the names do not always follow the command:
        // ID_BITPLANE_THICKEN has the step class "CCmdBitplaneThick".
        if (qstrcmp(operation.stepClass, stepClass) == 0)
            return &operation;
    }
    return nullptr;
}

} // namespace kerneloperations

// Keeps a reference to the registration, which has to outlive the dialog; the rows of All() do.
CKernelOperationDlg::CKernelOperationDlg(const KernelOperation &operation, CBitplaneBuffer *buffer, QWidget *view,
                                         CImageInfo *image)
    : CBitplaneOperatorDlg(operation.dialogClass, QString::fromLatin1(operation.title), operation.fields, buffer, view,
                           image)
    , m_operation(operation)
{
}

int CKernelOperationDlg::RunOperation(CBitplaneOperators &operators) const
{
    const BitplaneOpValues &v = m_values;
    const int source = dialogPlane(v.source);
    // An operation without a destination field works in place, whatever destination the values
    // hold. With source 2 and destination 4, Erode is called with planes 3 and 3, Delta erode with
    // 3 and 5.
    const int destination = (m_operation.fields & Destination) ? dialogPlane(v.destination) : source;
    // "To end" repeats until nothing changes.
    const int cycles = (m_operation.fields & ToEnd) && v.toEnd ? -1 : v.cycles;
    // The operator's own answer is passed on, non-zero meaning done.
    return m_operation.run(operators, source, destination, v.kernel, cycles);
}
