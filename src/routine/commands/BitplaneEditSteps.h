#pragma once

#include "routine/commands/CmdObject.h"
#include "routine/commands/ConfirmStepDlg.h"

#include <QPointer>

#include <array>

// The bitplane steps that do their work themselves (category "Bitplane operators"): merging objects
// into a cascade of destinations, editing a bitplane by hand while the run waits, clearing all
// bitplanes, and the view's one bitplane copy. Each answers its run
// itself; without a view (or bitplanes) it is cancelled rather than left waiting. They keep classes of
// their own as none is one call of the operators on the step's values: the merge carries the
// destination it reached from one execution to the next, the others wait on the operator or work on
// the view's own planes and copy.

// "Merge objects (special)": the objects of the source go into destination 1, and on into 2 to 5 while
// some are left over. The step's variable "#CurrentBitplane" (1 to 5) is the destination reached; it
// is 1 at the start of every run and survives executions within a run.
class CCmdBitplaneBinaryCombine : public CMilCmdObject
{
    LUMAXIS_SERIAL(CCmdBitplaneBinaryCombine)
public:
    CCmdBitplaneBinaryCombine();

    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool Edit(platform::WindowHandle notify) override;
    int Execute(platform::WindowHandle notify) override;
    bool ResetForRun() override;
    int GetCategory() const override;

    int m_nSource = 0;
    std::array<int, 5> m_destinations{1, 2, 3, 4, 5};
    double m_dThirdDistance = 5.0;
    double m_dXDistance = 5.0;
    double m_dYDistance = 5.0;
    QString m_strUnit = QStringLiteral("pixels");
    int m_nObjectCount = 3;
};

// "Edit bitplanes manually": makes the bitplane and the bitplane tool current and waits in a box until
// the operator has edited the bitplane.
class CCmdBitplaneEdit : public CMilCmdObject
{
    LUMAXIS_SERIAL(CCmdBitplaneEdit)
public:
    CCmdBitplaneEdit();
    ~CCmdBitplaneEdit() override;

    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool Edit(platform::WindowHandle notify) override;
    int Execute(platform::WindowHandle notify) override;
    void OnExecuteFinished() override;
    bool ResetForRun() override;
    int GetCategory() const override;

    // The command that makes a tool current (0 for a tool outside 0..6), and the one that makes the
    // bitplane active.
    virtual int GetToolCommand(int tool) const;
    virtual int GetBitplaneCommand() const;
    // The box of the execution, while it is open.
    CConfirmStepExecutedDlg *GetBox() const;

    int m_nTool = 0;
    int m_nBitplane = 0;
    QString m_strInstruction;
    bool m_bSkipConfirmation = false;

private:
    QPointer<CConfirmStepExecutedDlg> m_pBox;
};

// "Clear all bitplanes": the view's command.
class CCmdBitplaneClearAll : public CMilCmdObject
{
    LUMAXIS_SERIAL(CCmdBitplaneClearAll)
public:
    CCmdBitplaneClearAll();
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;
};

// The view's one bitplane copy: store all bitplanes in it, restore them from it, clear it. Their edit
// has nothing to ask and completes at once.
class CBitplaneCopyStep : public CMilCmdObject
{
public:
    int Execute(platform::WindowHandle notify) override;
    bool Edit(platform::WindowHandle notify) override;
    int GetCategory() const override;

protected:
    enum class Action { Retain, Restore, Clear };
    CBitplaneCopyStep(int nameId, Action action);

private:
    Action m_action;
};

class CCmdBitplaneRetain : public CBitplaneCopyStep
{
    LUMAXIS_SERIAL(CCmdBitplaneRetain)
public:
    CCmdBitplaneRetain();
};

class CCmdBitplaneRestore : public CBitplaneCopyStep
{
    LUMAXIS_SERIAL(CCmdBitplaneRestore)
public:
    CCmdBitplaneRestore();
};

class CCmdClearRetainedBitplanes : public CBitplaneCopyStep
{
    LUMAXIS_SERIAL(CCmdClearRetainedBitplanes)
public:
    CCmdClearRetainedBitplanes();
};
