#pragma once

#include <QString>

#include <functional>

class CBitplaneBuffer;
class CBitplaneOperators;
class CImageInfo;

// One bitplane operation on a buffer's planes, as a menu command's dialog and a routine step run it
// alike: the operators are given the buffer's planes and its region of interest, and the image's
// calibration (pixel size over the scale factor, with its unit) where the image is calibrated; the
// planes are taken back only when the operation was done, so a refused one changes nothing.
namespace planeoperations {

// What the operator is told of a refusal: the operators' reason, or, where they gave none, that the
// values do not do.
QString RefusalMessage(const CBitplaneOperators &operators);

// Runs the operation (non-zero: done) on operators over the planes; true when it was done, else false
// with the refusal message in `refusal`. image may be null (no calibration).
bool RunOnPlanes(CBitplaneBuffer &planes, const CImageInfo *image,
                 const std::function<int(CBitplaneOperators &operators)> &operation, QString &refusal);

} // namespace planeoperations
