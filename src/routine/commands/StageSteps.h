#pragma once

#include "routine/commands/CmdObject.h"
#include "routine/commands/StepSetupParams.h"

// The stage steps (category "Stage"): each asks the main window's device sequencer for one stage or
// focus job and completes when the sequencer answers the step list. Their records skip the stage
// level: each writes its own version word right after the base record.
class CStageJobCmdObject : public CStageCmdObject
{
public:
    void serialize(platform::Archive &archive) override;

protected:
    CStageJobCmdObject(int nameId, const char *message);
    // Posts the job to the main window (wParam the step list, lParam what the job needs beyond it);
    // the completion comes from the sequencer.
    void PostJob(platform::WindowHandle notify, qint64 lParam = 0);

private:
    const char *m_message;
};

// "Set start position": the sequencer remembers where the stage stands.
class CSetStartPositionStageCmdObject : public CStageJobCmdObject
{
    LUMAXIS_SERIAL(CSetStartPositionStageCmdObject)
public:
    CSetStartPositionStageCmdObject();
    bool Edit(platform::WindowHandle notify) override;
    int Execute(platform::WindowHandle notify) override;
};

// "Go to start position".
class CGoToStartPositionStageCmdObject : public CStageJobCmdObject
{
    LUMAXIS_SERIAL(CGoToStartPositionStageCmdObject)
public:
    CGoToStartPositionStageCmdObject();
    bool Edit(platform::WindowHandle notify) override;
    int Execute(platform::WindowHandle notify) override;
};

// "GoTo next position" of the current stage pattern; "#LastStep" becomes 1 at the last position.
class CGoToNextPositionStageCmdObject : public CStageJobCmdObject
{
    LUMAXIS_SERIAL(CGoToNextPositionStageCmdObject)
public:
    CGoToNextPositionStageCmdObject();
    bool Edit(platform::WindowHandle notify) override;
    int Execute(platform::WindowHandle notify) override;
};

// "Find focus": runs the autofocus, always (mode 0) or only when the stage stands further than the
// distance (millimetres of the stage, variables allowed) from where the last autofocus found the
// focus (mode 1). The distance goes to the sequencer in lParam, in micrometres; 0 means always. Its
// variable is "#RetValue" from its first run on.
class CAutofocusStageCmdObject : public CStageJobCmdObject
{
    LUMAXIS_SERIAL(CAutofocusStageCmdObject)
public:
    CAutofocusStageCmdObject();
    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    bool Edit(platform::WindowHandle notify) override;
    int Execute(platform::WindowHandle notify) override;
    // A distance of mode 1 that is no positive number and holds no variable.
    QString GetRunWarning() const override;

    int GetMode() const { return m_values.mode; }
    QString GetDistance() const { return m_values.distance; }
    void SetFocusCondition(int mode, const QString &distance) { m_values = {mode, distance}; }

private:
    // Its dialog's values.
    AutofocusParams m_values;
};
