#include "routine/commands/StepCatalogue.h"

#include "routine/commands/BitplaneEditSteps.h"
#include "routine/commands/BitplaneSteps.h"
#include "routine/commands/CaptureSteps.h"
#include "routine/commands/CaseSteps.h"
#include "routine/commands/CmdObject.h"
#include "routine/commands/DialogueSteps.h"
#include "routine/commands/FilterSteps.h"
#include "routine/commands/ImageBufferSteps.h"
#include "routine/commands/JumpSteps.h"
#include "routine/commands/LoopSteps.h"
#include "routine/commands/MeasureSteps.h"
#include "routine/commands/ProgramSteps.h"
#include "routine/commands/RoiSteps.h"
#include "view/FilterParameterObjects.h"
#include "routine/commands/StageSteps.h"
#include "routine/commands/ThresholdSteps.h"
#include "routine/commands/ValueWrappers.h"

namespace stepcatalogue {

const std::vector<const platform::ClassInfo *> &StepClasses()
{
    static const std::vector<const platform::ClassInfo *> classes = {
        // Bases
        &CCmdObject::staticClassInfo(),
        &CMilCmdObject::staticClassInfo(),
        &CCmdFlowObject::staticClassInfo(),
        &CStageCmdObject::staticClassInfo(),
        // Capture
        &CCmdFreezeImage2::staticClassInfo(),
        &CCmdFreezeImage::staticClassInfo(),
        &CCmdUnfreezeImage::staticClassInfo(),
        &CCmdLoadImage::staticClassInfo(),
        &CCmdLoadImageFromCase::staticClassInfo(),
        &CCmdSaveToImageBuffer::staticClassInfo(),
        &CCmdRestoreImage::staticClassInfo(),
        &CCmdRestoreImageClearBitplanes::staticClassInfo(),
        // Image filters
        &CCmdApplyBackgroundCorrection::staticClassInfo(),
        &CCmdAutoWhite::staticClassInfo(),
        &CCmdBlackAndWhite::staticClassInfo(),
        &CCmdClearImage::staticClassInfo(),
        &CCmdColorAveraging::staticClassInfo(),
        &CCmdConvolve::staticClassInfo(),
        &CCmdCrop::staticClassInfo(),
        &CCmdCropToROI::staticClassInfo(),
        &CCmdEdgeHorizontal::staticClassInfo(),
        &CCmdEdgeVertical::staticClassInfo(),
        &CCmdEmboss::staticClassInfo(),
        &CCmdFlipX::staticClassInfo(),
        &CCmdFlipY::staticClassInfo(),
        &CCmdGradient::staticClassInfo(),
        &CCmdHistogramEqualization::staticClassInfo(),
        &CCmdInverse::staticClassInfo(),
        &CCmdKirsch::staticClassInfo(),
        &CCmdLUT::staticClassInfo(),
        &CCmdLaplacian1::staticClassInfo(),
        &CCmdLaplacian2::staticClassInfo(),
        &CCmdMinMaxEqualization::staticClassInfo(),
        &CCmdPrewitt::staticClassInfo(),
        &CCmdRotate::staticClassInfo(),
        &CCmdSharpen::staticClassInfo(),
        &CCmdSharpening1::staticClassInfo(),
        &CCmdSharpening2::staticClassInfo(),
        &CCmdSobel::staticClassInfo(),
        &CCmdWatershed::staticClassInfo(),
        &CCmdNofCyclesFilter::staticClassInfo(),
        &CCmdDelineate::staticClassInfo(),
        &CCmdDilate::staticClassInfo(),
        &CCmdErode::staticClassInfo(),
        &CCmdMaximum::staticClassInfo(),
        &CCmdMedium::staticClassInfo(),
        &CCmdMinimum::staticClassInfo(),
        &CCmdSmooth::staticClassInfo(),
        &CCmdSmoothHorizontal::staticClassInfo(),
        &CCmdSmoothVertical::staticClassInfo(),
        &CCmdThicken::staticClassInfo(),
        &CCmdThin::staticClassInfo(),
        // Bitplane operators
        &CCmdBitplaneAllBinaryKernels::staticClassInfo(),
        &CCmdBitplaneAllBinaryKernelsDelta::staticClassInfo(),
        &CCmdBitplaneAllBinaryKernelsCyclesOrEnd::staticClassInfo(),
        &CCmdBitplaneAllBinaryKernelsCyclesOrEndDelta::staticClassInfo(),
        &CCmdBitplaneErode::staticClassInfo(),
        &CCmdBitplaneDilate::staticClassInfo(),
        &CCmdBitplaneClose::staticClassInfo(),
        &CCmdBitplaneOpen::staticClassInfo(),
        &CCmdBitplaneConvexHull::staticClassInfo(),
        &CCmdBitplaneSeed::staticClassInfo(),
        &CCmdBitplaneDeltaDilate::staticClassInfo(),
        &CCmdBitplaneDeltaErode::staticClassInfo(),
        &CCmdBitplaneDeltaConvexHull::staticClassInfo(),
        &CCmdBitplanePrune::staticClassInfo(),
        &CCmdBitplaneThick::staticClassInfo(),
        &CCmdBitplaneThin::staticClassInfo(),
        &CCmdBitplaneDeltaPrune::staticClassInfo(),
        &CCmdBitplaneDeltaThick::staticClassInfo(),
        &CCmdBitplaneDeltaThin::staticClassInfo(),
        &CCmdBitplaneSourceOperation::staticClassInfo(),
        &CCmdBitplaneBoundaryFill::staticClassInfo(),
        &CCmdBitplaneBorderElimination::staticClassInfo(),
        &CCmdBitplaneClear::staticClassInfo(),
        &CCmdBitplaneBurnInImage::staticClassInfo(),
        &CCmdBitplaneFill::staticClassInfo(),
        &CCmdBitplaneSeparate::staticClassInfo(),
        &CCmdBitplaneWatershedSeparate::staticClassInfo(),
        &CCmdBitplaneCopy::staticClassInfo(),
        &CCmdBitplaneInvert::staticClassInfo(),
        &CCmdBitplaneBinaryBoolean::staticClassInfo(),
        &CCmdClearBitplanes::staticClassInfo(),
        &CCmdBitplaneMoveByChordSize::staticClassInfo(),
        &CCmdBitplaneClearByChordSize::staticClassInfo(),
        &CCmdBitplaneMoveByPixelSize::staticClassInfo(),
        &CCmdBitplaneClearByPixelSize::staticClassInfo(),
        &CCmdMoveByFeatureSize::staticClassInfo(),
        &CCmdClearByFeatureSize::staticClassInfo(),
        &CCmdMoveByIntersection::staticClassInfo(),
        &CCmdClearByIntersection::staticClassInfo(),
        &CCmdBitplaneBinaryCombine::staticClassInfo(),
        &CCmdBitplaneEdit::staticClassInfo(),
        &CCmdBitplaneClearOutsideROI::staticClassInfo(),
        &CCmdBitplaneClearAll::staticClassInfo(),
        &CCmdBitplaneRetain::staticClassInfo(),
        &CCmdBitplaneRestore::staticClassInfo(),
        &CCmdClearRetainedBitplanes::staticClassInfo(),
        &CCmdRadialGrid::staticClassInfo(),
        &CCmdSquareGrid::staticClassInfo(),
        // Measure: regions of interest and measurements
        &CCmdRectangularROI::staticClassInfo(),
        &CCmdFixedSizeROI::staticClassInfo(),
        &CCmdFullSizeROI::staticClassInfo(),
        &CCmdSetupROI::staticClassInfo(),
        &CCmdInteractiveMeasure::staticClassInfo(),
        &CCmdPointCountingMeasure::staticClassInfo(),
        &CCmdFieldMeasure::staticClassInfo(),
        &CCmdObjectMeasure::staticClassInfo(),
        &CCmdRelativeBitplaneAreaMeasure::staticClassInfo(),
        // Image filters: the image buffers
        &CCmdImageRetain::staticClassInfo(),
        &CCmdImageRestore::staticClassInfo(),
        &CCmdClearImageBuffer::staticClassInfo(),
        // Threshold
        &CCmdThresholdBW::staticClassInfo(),
        &CCmdThresholdHLS::staticClassInfo(),
        &CCmdThresholdRGB::staticClassInfo(),
        &CCmdAutoThresholdBW::staticClassInfo(),
        // Program
        &CCmdBlankLine::staticClassInfo(),
        &CCmdComment::staticClassInfo(),
        &CCmdBurnRuler::staticClassInfo(),
        &CCmdBurnRulerWithSerialize::staticClassInfo(),
        &CCmdShowResultWindow::staticClassInfo(),
        &CCmdHideResultWindow::staticClassInfo(),
        &CCmdClearResultWindow::staticClassInfo(),
        &CCmdShowStatistics::staticClassInfo(),
        &CCmdDeleteLastMeasurement::staticClassInfo(),
        &CCmdExportToExcel::staticClassInfo(),
        &CCmdExportToExcelTemplate::staticClassInfo(),
        &CCmdSaveImage::staticClassInfo(),
        &CCmdSaveImageAsBackgroundImage::staticClassInfo(),
        &CCmdSaveImageInCase::staticClassInfo(),
        &CCmdNewCase::staticClassInfo(),
        &CCmdOpenCase::staticClassInfo(),
        &CCmdCloseCases::staticClassInfo(),
        &CCmdShowBitplanes::staticClassInfo(),
        // Execution
        &CCmdLabel::staticClassInfo(),
        &CCmdGoTo::staticClassInfo(),
        &CCmdIfThen::staticClassInfo(),
        &CCmdWhile::staticClassInfo(),
        &CCmdDo::staticClassInfo(),
        &CCmdFor::staticClassInfo(),
        &CCmdNext::staticClassInfo(),
        &CCmdMessageBox::staticClassInfo(),
        &CCmdInputBox::staticClassInfo(),
        &CCmdSetVariable::staticClassInfo(),
        &CCmdTrace::staticClassInfo(),
        &CCmdPause2::staticClassInfo(),
        &CCmdPause::staticClassInfo(),
        // Stage
        &CSetStartPositionStageCmdObject::staticClassInfo(),
        &CGoToStartPositionStageCmdObject::staticClassInfo(),
        &CGoToNextPositionStageCmdObject::staticClassInfo(),
        &CAutofocusStageCmdObject::staticClassInfo(),
    };
    return classes;
}

const std::vector<const platform::ClassInfo *> &ValueClasses()
{
    static const std::vector<const platform::ClassInfo *> classes = {
        &CObDouble::staticClassInfo(),
        &CObLong::staticClassInfo(),
        &CObString::staticClassInfo(),
        &CSharpenObject::staticClassInfo(),
        &CLUTObject::staticClassInfo(),
        &CEmbossObject::staticClassInfo(),
        &CWatershedObject::staticClassInfo(),
        &CNbrCyclesObject::staticClassInfo(),
        &CRulerObject::staticClassInfo(),
    };
    return classes;
}

} // namespace stepcatalogue
