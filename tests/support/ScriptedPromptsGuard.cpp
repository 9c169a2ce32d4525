#include "ScriptedPromptsGuard.h"

#include <gtest/gtest.h>

ScriptedPromptsGuard::ScriptedPromptsGuard()
    : m_previous(&platform::Prompts::current())
{
    setFailureHandler([](const QString &failure) { ADD_FAILURE() << failure.toStdString(); });
    platform::Prompts::setCurrent(this);
}

ScriptedPromptsGuard::~ScriptedPromptsGuard()
{
    platform::Prompts::setCurrent(m_previous);
    for (const QString &expected : remaining())
        ADD_FAILURE() << "the script still expects: " << expected.toStdString();
}
