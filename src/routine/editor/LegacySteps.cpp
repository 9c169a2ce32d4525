#include "routine/editor/LegacySteps.h"

#include "libs/util/EventLogger.h"
#include "routine/commands/BitplaneEditSteps.h"
#include "routine/commands/CaptureSteps.h"
#include "routine/commands/CmdObject.h"
#include "routine/commands/DialogueSteps.h"
#include "routine/commands/FilterSteps.h"
#include "routine/commands/ProgramSteps.h"
#include "routine/commands/RoiSteps.h"

namespace legacysteps {

namespace {

template <class Old>
bool is(const CCmdObject &step)
{
    return &step.classInfo() == &Old::staticClassInfo();
}

} // namespace

std::unique_ptr<CCmdObject> RegionStepFor(const CCmdSetupROI &old)
{
    switch (old.m_nROIType) {
    case 0:
        return std::make_unique<CCmdFullSizeROI>();
    case 1: {
        auto rectangle = std::make_unique<CCmdRectangularROI>();
        rectangle->m_nLeft = old.m_nLeft;
        rectangle->m_nTop = old.m_nTop;
        rectangle->m_nRight = old.m_nRight;
        rectangle->m_nBottom = old.m_nBottom;
        rectangle->MarkConfigured();
        return rectangle;
    }
    case 3: {
        auto fixed = std::make_unique<CCmdFixedSizeROI>();
        fixed->m_dWidth = old.m_dWidth;
        fixed->m_dHeight = old.m_dHeight;
        fixed->m_strUnit = old.m_strUnit;
        fixed->m_bCustomPosition = 1;
        return fixed;
    }
    default:
        return nullptr;
    }
}

Replacement Replace(std::unique_ptr<CCmdObject> step)
{
    Replacement replacement;
    if (!step)
        return replacement;

    // The scale bar that did not store its position: only its scale-bar parameters carry over.
    if (is<CCmdBurnRuler>(*step)) {
        auto ruler = std::make_unique<CCmdBurnRulerWithSerialize>();
        ruler->GetRuler() = static_cast<const CCmdBurnRuler &>(*step).GetRuler();
        replacement.steps.push_back(std::move(ruler));
        return replacement;
    }
    // The pause whose text was its comment.
    if (is<CCmdPause>(*step)) {
        auto pause = std::make_unique<CCmdPause2>();
        pause->SetText(step->GetComment());
        pause->SetComment(QString());
        pause->SetConfigured();
        replacement.steps.push_back(std::move(pause));
        return replacement;
    }
    // The freeze that also filled the routine image buffer: a freeze, then a save to the buffer.
    if (is<CCmdFreezeImage>(*step)) {
        auto freeze = std::make_unique<CCmdFreezeImage2>();
        freeze->SetConfigured();
        freeze->SetComment(step->GetComment());
        replacement.steps.push_back(std::move(freeze));
        replacement.steps.push_back(std::make_unique<CCmdSaveToImageBuffer>());
        replacement.addedSteps = true;
        return replacement;
    }
    if (is<CCmdSetupROI>(*step)) {
        const auto &old = static_cast<const CCmdSetupROI &>(*step);
        std::unique_ptr<CCmdObject> region = RegionStepFor(old);
        if (!region) {
            // No successor: the old step stays (it completes at once when run).
            LOG_EVENT(2, QStringLiteral("Region setup step of type %1 kept as it is").arg(old.m_nROIType),
                      QStringLiteral("legacysteps::Replace"));
            replacement.steps.push_back(std::move(step));
            return replacement;
        }
        region->SetComment(old.GetComment());
        replacement.steps.push_back(std::move(region));
        return replacement;
    }
    // A crop of type 0 cropped to the region of interest.
    if (is<CCmdCrop>(*step) && static_cast<const CCmdCrop &>(*step).GetCropType() == 0) {
        auto crop = std::make_unique<CCmdCropToROI>();
        crop->SetComment(step->GetComment());
        replacement.steps.push_back(std::move(crop));
        return replacement;
    }
    // Tools and bitplanes that do not exist become the first.
    if (auto *edit = dynamic_cast<CCmdBitplaneEdit *>(step.get())) {
        if (edit->m_nTool < 0 || edit->m_nTool > 6)
            edit->m_nTool = 0;
        if (edit->m_nBitplane < 0 || edit->m_nBitplane > 15)
            edit->m_nBitplane = 0;
    }
    replacement.steps.push_back(std::move(step));
    return replacement;
}

} // namespace legacysteps
