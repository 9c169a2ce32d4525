#pragma once

#include "libs/bitplanes/widgets/BitplaneOpDlgs.h"
#include "libs/imaging/BitplaneOperationRegistry.h"

#include <memory>

// The dialogs of the registered bitplane operations (libs/imaging/BitplaneOperationRegistry.h): the
// form of an operation's parameters (CBitplaneOperationDlg), or the dialog class of its own that its
// registration names (the feature dialogs). The view's menu commands and the routine's bitplane steps
// open them alike.
namespace bitplaneoperations {
// The operation's dialog, on a buffer, view and image where given (a plain parameter dialog without);
// the image only where the operation takes it. Its values start as a new step's; null for an
// operation without a dialog (an abstract step class).
std::unique_ptr<CBitplaneOperatorDlg> MakeDialog(const BitplaneOperation &operation, CBitplaneBuffer *buffer = nullptr,
                                                 QWidget *view = nullptr, CImageInfo *image = nullptr);
} // namespace bitplaneoperations

// The dialog of a registered operation, made from its registration: its object name, title and
// values, and, given a buffer, its operation applied on OK; the planes it writes are shown after.
class CBitplaneOperationDlg : public CBitplaneOperatorDlg
{
    Q_OBJECT
public:
    explicit CBitplaneOperationDlg(const bitplaneoperations::BitplaneOperation &operation, CBitplaneBuffer *buffer = nullptr,
                                   QWidget *view = nullptr, CImageInfo *image = nullptr);

    int RunOperation(CBitplaneOperators &operators) const override;
    int GetResultBitplanes() const override;
    QString refusalOfValues() const override;

private:
    const bitplaneoperations::BitplaneOperation &m_operation;
};
