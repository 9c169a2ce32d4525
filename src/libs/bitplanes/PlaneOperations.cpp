/*
 * Loads a buffer's planes into operators made for that one call, runs the caller's function on
 * them and copies the result back once the function returns non-zero.
 */
#include "libs/bitplanes/PlaneOperations.h"

#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/imaging/BitplaneOperators.h"
#include "libs/imaging/ImageInfo.h"

namespace planeoperations {

QString RefusalMessage(const CBitplaneOperators &operators)
{
    const QString reason = operators.GetRefusal();
    return reason.isEmpty() ? QStringLiteral("The operation cannot be done with these values.") : reason;
}

bool RunOnPlanes(CBitplaneBuffer &planes, const CImageInfo *image,
                 const std::function<int(CBitplaneOperators &operators)> &operation, QString &refusal)
{
    // Cleared first, so a string reused from an earlier call does not keep its old message after a
    // success.
    refusal.clear();
    CBitplaneOperators operators;
    if (!operators.SetBitplaneData(planes.GetWidth(), planes.GetHeight(), planes.GetBitplanes())) {
        refusal = QStringLiteral("The image has no bitplanes.");
        return false;
    }
    operators.SetROI(planes.GetROI());
    // An image without a scale factor has no calibration to give: the operators keep their own.
    if (image && image->GetScaleFactor() > 0.0)
        operators.SetCalibration(image->GetPixelWidth() / image->GetScaleFactor(),
                                 image->GetPixelHeight() / image->GetScaleFactor(), image->GetUnit());
    if (!operation(operators)) {
        // The reason is read here because the operators that hold it end with this function.
        refusal = RefusalMessage(operators);
        return false;
    }
    operators.GetBitplaneData(planes.GetWidth(), planes.GetHeight(), planes.GetBitplanes());
    return true;
}

} // namespace planeoperations
