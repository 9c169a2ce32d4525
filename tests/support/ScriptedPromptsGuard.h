#pragma once

#include "platform/widgets/ScriptedPrompts.h"

// Scripted prompts for one test: installed as the current prompts while the guard lives; every
// unexpected or mismatched prompt fails the test where it happens, and expectations still waiting
// when the guard goes fail it at the end of the scope.
//
//   ScriptedPromptsGuard prompts;
//   prompts.expectMessage(10585).withIcon(platform::Prompts::Icon::Error);
//   ... code under test ...
class ScriptedPromptsGuard : public platform::ScriptedPrompts
{
public:
    ScriptedPromptsGuard();
    ~ScriptedPromptsGuard() override;

    ScriptedPromptsGuard(const ScriptedPromptsGuard &) = delete;
    ScriptedPromptsGuard &operator=(const ScriptedPromptsGuard &) = delete;

private:
    platform::Prompts *m_previous; // what was installed, nullptr for the default
};
