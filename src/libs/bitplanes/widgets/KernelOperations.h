#pragma once

#include "libs/bitplanes/widgets/BitplaneOpDlgs.h"

#include <vector>

// The kernel operations of the bitplane library (erode, dilate, close, open, convex hull, seed,
// prune, thicken, thin and the delta forms), each registered once: its menu command, its dialog
// (object name, title and the values it offers), its routine step (class and name) and its call of
// CBitplaneOperators. The view's menu commands, the dialog's operation and the routine's kernel
// steps are made from these registrations (docs/bitplanes.md, "Adding a bitplane operation").
struct KernelOperation
{
    int command = 0;
    const char *dialogClass = nullptr;
    const char *title = nullptr;
    unsigned fields = 0; // CBitplaneOperatorDlg::Field bits
    const char *stepClass = nullptr;
    int stepNameId = 0;
    // The operators' call: source and destination 1-based (the destination is the source where the
    // operation has none of its own), the kernel shape 0..5 and the cycles (-1: to end).
    int (*run)(CBitplaneOperators &operators, int source, int destination, int kernel, int cycles) = nullptr;
};

namespace kerneloperations {
// Every kernel operation, in the routine palette's order.
const std::vector<KernelOperation> &All();
// The operation of a menu command, a dialog's object name or a step's class; null for none.
const KernelOperation *ForCommand(int command);
const KernelOperation *ForDialogClass(const char *dialogClass);
const KernelOperation *ForStepClass(const char *stepClass);
} // namespace kerneloperations

// The dialog of a kernel operation, made from its registration: its object name, title and values,
// and, given a buffer, its operation applied on OK.
class CKernelOperationDlg : public CBitplaneOperatorDlg
{
    Q_OBJECT
public:
    explicit CKernelOperationDlg(const KernelOperation &operation, CBitplaneBuffer *buffer = nullptr,
                                 QWidget *view = nullptr, CImageInfo *image = nullptr);

    int RunOperation(CBitplaneOperators &operators) const override;

private:
    const KernelOperation &m_operation;
};
