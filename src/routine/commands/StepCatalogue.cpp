#include "routine/commands/StepCatalogue.h"

#include "routine/commands/CaseSteps.h"
#include "routine/commands/CmdObject.h"
#include "routine/commands/DialogueSteps.h"
#include "routine/commands/ImageBufferSteps.h"
#include "routine/commands/JumpSteps.h"
#include "routine/commands/LoopSteps.h"
#include "routine/commands/ProgramSteps.h"
#include "routine/commands/RulerObject.h"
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
        &CRulerObject::staticClassInfo(),
    };
    return classes;
}

} // namespace stepcatalogue
