#pragma once

#include "libs/bitplanes/widgets/BitplaneOpDlgs.h"

#include <memory>
#include <vector>

// The bitplane operations with a menu command, each registered once: its menu command, its dialog
// (object name, title and the values it offers, or a dialog class of its own), its routine step
// (class and name) and its call of CBitplaneOperators. The view's menu commands, the dialogs'
// operation and the routine's bitplane steps are made from these registrations
// (docs/bitplanes.md, "Adding a bitplane operation").
struct BitplaneOperation
{
    using DialogFactory = std::unique_ptr<CBitplaneOperatorDlg> (*)(const BitplaneOperation &operation,
                                                                    CBitplaneBuffer *buffer, QWidget *view,
                                                                    CImageInfo *image);

    int command = 0;
    const char *dialogClass = nullptr;
    const char *title = nullptr;
    unsigned fields = 0; // CBitplaneOperatorDlg::Field bits
    const char *stepClass = nullptr;
    int stepNameId = 0;
    // The operators' call with the values as the dialog and the step hold them: 0-based planes (a
    // destination of -1, none, clears where the operation moves objects), the cycles as they run
    // (-1: to end; a size already made cycles); image is the working image, where there is one.
    int (*run)(CBitplaneOperators &operators, const BitplaneOpValues &values, const CImageInfo *image) = nullptr;
    // The menu command's dialog is given the working image (its calibration reaches the operators).
    bool withImage = false;
    // A dialog class of its own; null: the form of CBitplaneOperationDlg.
    DialogFactory dialog = nullptr;
};

namespace bitplaneoperations {
// Every registered operation: the kernel operations in the routine palette's order, then the others.
const std::vector<BitplaneOperation> &All();
// The operation of a menu command, a dialog's object name or a step's class; null for none.
const BitplaneOperation *ForCommand(int command);
const BitplaneOperation *ForDialogClass(const char *dialogClass);
const BitplaneOperation *ForStepClass(const char *stepClass);
// The operation's dialog, on a buffer, view and image where given (a plain parameter dialog
// without); the image only where the operation takes it.
std::unique_ptr<CBitplaneOperatorDlg> MakeDialog(const BitplaneOperation &operation, CBitplaneBuffer *buffer = nullptr,
                                                 QWidget *view = nullptr, CImageInfo *image = nullptr);
// The operators' 1-based number of a bitplane index: -1 (none) gives 0, which the object operations
// take as "clear". Any other index outside 0..15 gives a number outside 1..16 too, which every
// operation refuses, naming the plane as the operators count them.
int ToPlane(int index);
} // namespace bitplaneoperations

// The dialog of a registered operation, made from its registration: its object name, title and
// values, and, given a buffer, its operation applied on OK.
class CBitplaneOperationDlg : public CBitplaneOperatorDlg
{
    Q_OBJECT
public:
    explicit CBitplaneOperationDlg(const BitplaneOperation &operation, CBitplaneBuffer *buffer = nullptr,
                                   QWidget *view = nullptr, CImageInfo *image = nullptr);

    int RunOperation(CBitplaneOperators &operators) const override;

private:
    const BitplaneOperation &m_operation;
};
