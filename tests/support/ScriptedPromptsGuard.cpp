/*
 * Installs the scripted prompts on construction and, on destruction, puts the previous ones back
 * before reporting each expectation left over as a test failure.
 */
#include "ScriptedPromptsGuard.h"

#include <gtest/gtest.h>

ScriptedPromptsGuard::ScriptedPromptsGuard()
    : m_previous(platform::Prompts::setCurrent(this))
{
    setFailureHandler([](const QString &failure) { ADD_FAILURE() << failure.toStdString(); });
}

ScriptedPromptsGuard::~ScriptedPromptsGuard()
{
    platform::Prompts::setCurrent(m_previous);
    for (const QString &expected : remaining())
        ADD_FAILURE() << "the script still expects: " << expected.toStdString();
}
