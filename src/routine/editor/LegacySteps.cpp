#include "routine/editor/LegacySteps.h"

#include "routine/commands/CmdObject.h"
#include "routine/commands/DialogueSteps.h"
#include "routine/commands/ProgramSteps.h"

namespace legacysteps {

Replacement Replace(std::unique_ptr<CCmdObject> step)
{
    Replacement replacement;
    if (!step)
        return replacement;
    const platform::ClassInfo &info = step->classInfo();

    // The scale bar that did not store its position: only its scale-bar parameters carry over.
    if (&info == &CCmdBurnRuler::staticClassInfo()) {
        auto ruler = std::make_unique<CCmdBurnRulerWithSerialize>();
        ruler->GetRuler() = static_cast<const CCmdBurnRuler &>(*step).GetRuler();
        replacement.steps.push_back(std::move(ruler));
        return replacement;
    }
    // The pause whose text was its comment.
    if (&info == &CCmdPause::staticClassInfo()) {
        auto pause = std::make_unique<CCmdPause2>();
        pause->SetText(step->GetComment());
        pause->SetComment(QString());
        pause->SetConfigured();
        replacement.steps.push_back(std::move(pause));
        return replacement;
    }
    replacement.steps.push_back(std::move(step));
    return replacement;
}

} // namespace legacysteps
