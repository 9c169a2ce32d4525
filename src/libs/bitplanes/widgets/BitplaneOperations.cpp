/*
 * Turns a registered bitplane operation into its dialog and lets the general dialog answer the
 * base class from that registration. MakeDialog picks the class and then fills m_values; the check
 * for a refusal, the run and the planes shown afterwards all read those same values.
 */
#include "libs/bitplanes/widgets/BitplaneOperations.h"

#include <QtGlobal>

namespace bitplaneoperations {

std::unique_ptr<CBitplaneOperatorDlg> MakeDialog(const BitplaneOperation &operation, CBitplaneBuffer *buffer,
                                                 QWidget *view, CImageInfo *image)
{
    // A registration without an object name has no dialog, so a caller tests the result for null.
    if (!operation.dialog.objectName)
        return nullptr;
    // Dropped before a dialog is constructed, so GetImage() answers null and the operation's run
    // gets null too.
    if (!operation.withImage)
        image = nullptr;
    std::unique_ptr<CBitplaneOperatorDlg> dialog;
    // The dialog classes of their own, by the object name the registration gives.
    if (qstrcmp(operation.dialog.objectName, "CBitplaneOpDlgMoveByFeatureSize") == 0)
        dialog = std::make_unique<CBitplaneOpDlgMoveByFeatureSize>(buffer, view, image);
    else if (qstrcmp(operation.dialog.objectName, "CBitplaneOpDlgClearByFeatureSize") == 0)
        dialog = std::make_unique<CBitplaneOpDlgClearByFeatureSize>(buffer, view, image);
    else
        dialog = std::make_unique<CBitplaneOperationDlg>(operation, buffer, view, image);
    // Replaces the whole set, including what a constructor put there, so a caller puts its own
    // values after this call.
    dialog->m_values = DefaultValues(operation);
    return dialog;
}

} // namespace bitplaneoperations

// The registration is held by reference and has to outlive the dialog.
CBitplaneOperationDlg::CBitplaneOperationDlg(const bitplaneoperations::BitplaneOperation &operation, CBitplaneBuffer *buffer,
                                             QWidget *view, CImageInfo *image)
    : CBitplaneOperatorDlg(operation.dialog.objectName, registration::DialogTitle(operation.dialog), operation.parameters,
                           operation.clears, buffer, view, image)
    , m_operation(operation)
{
}

int CBitplaneOperationDlg::RunOperation(CBitplaneOperators &operators) const
{
    // A registration without a run function answers 0, which counts as not done.
    return m_operation.run ? m_operation.run(operators, m_values, GetImage()) : 0;
}

int CBitplaneOperationDlg::GetResultBitplanes() const
{
    return bitplaneoperations::ShownPlanes(m_operation, m_values);
}

QString CBitplaneOperationDlg::refusalOfValues() const
{
    return bitplaneoperations::Refusal(m_operation, m_values);
}
