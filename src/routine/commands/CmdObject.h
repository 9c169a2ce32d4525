#pragma once

#include "platform/RecordFields.h"
#include "platform/Serializable.h"
#include "platform/Trackable.h"
#include "platform/WindowHandle.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace platform {
class Archive;
}

// One step of a routine. It holds what every step shares (name, comment, run flags, one routine
// variable), writes the base record of every step, and tells the step list through posted messages
// when an edit or a run has ended. The step list owns its steps; a step is created by its class name
// when a routine file is read, so class names are part of the file format.
//
// Edit and Execute take the window to answer (the step list); the step posts "EditCompleted",
// "EditCancelled", "CmdCompleted", "CmdCancelled" or "CmdGoto" to it, and sends only the change
// notice 2037. Each step class does its own work, through the services it reaches (StepServices).
class CCmdObject : public platform::Serializable, public platform::Trackable
{
    LUMAXIS_SERIAL(CCmdObject)
public:
    // The categories: palette folder and step-list icon.
    enum Category {
        CategoryCapture = 0,
        CategoryImageFilters = 1,
        CategoryThreshold = 2,
        CategoryBitplaneOperators = 3,
        CategoryMeasure = 4,
        CategoryProgram = 5,
        CategoryExecution = 6,
        CategoryStage = 7,
        CategoryCount = 8,
    };
    // The longest text a step keeps (a message, an expression, a path): far beyond any routine's,
    // short enough that expanding or drawing it costs nothing noticeable.
    static constexpr qsizetype MaxTextLength = 65535;
    // The version the base record is written with.
    static constexpr quint16 RecordVersion = 3;

    // A bare step: every text empty (what a file that names the base class gives).
    CCmdObject();
    // The name from the string table.
    CCmdObject(int nameId, const QString &comment, int descriptionId);
    // A name that has no string of its own.
    CCmdObject(const QString &name, const QString &comment, int descriptionId);
    ~CCmdObject() override;

    // The base record; every class level writes its parent's first, then its own version and fields.
    void serialize(platform::Archive &archive) override;
    // The fields by name, base fields first, then each level's own in record order: one "key=value" a
    // line, for logs and tests.
    virtual QStringList Dump() const;

    // Run state: clears the variable value before each run; TRUE.
    virtual bool ResetForRun();
    virtual QString GetName() const;
    // List column "Command".
    virtual QString GetDisplayName() const;
    // List column "Parameters".
    virtual QString GetParameterText() const;
    virtual void SetComment(const QString &comment);
    virtual QString GetComment() const;
    // Edits the parameters and answers the window when done; the base only notes the change.
    virtual bool Edit(platform::WindowHandle notify);
    virtual void OnEditCompleted();
    // Runs the step, which answers the window itself, now or later (the result is not used). The
    // base has no work: a class without an Execute of its own, such as a bare base class named by a
    // file, is cancelled with a reason rather than reported as done.
    virtual int Execute(platform::WindowHandle notify);
    // The step list got this step's completion or cancellation.
    virtual void OnExecuteFinished();
    virtual platform::WindowHandle GetNotifyWnd() const;
    virtual void SetNotifyWnd(platform::WindowHandle notify);
    // TRUE: the step is edited on the image: the executor keeps the view's image and bitplanes for
    // "UndoCommand", then calls EditOnImage instead of Edit.
    virtual bool NeedsInteractiveEdit() const;
    // The edit on the image (a dialog previewing on the view, a tool on it); it ends with EndEdit or
    // with a box that answers. The base edits as Edit does.
    virtual void EditOnImage(platform::WindowHandle notify);
    // Ends an edit another object carried out: ok posts "EditCompleted" (wParam), else "EditCancelled".
    virtual void EndEdit(bool ok, int wParam);
    virtual bool IsConfigured() const;
    virtual void SetConfigured();
    virtual bool IsBreakpoint() const;
    virtual void SetBreakpoint(bool breakpoint);
    virtual bool IsAlwaysEdit() const;
    virtual void SetAlwaysEdit(bool alwaysEdit);
    virtual bool IsEnabled() const;
    virtual void SetEnabled(bool enabled);

    // Routine variables (RoutineVariables.cpp).
    // The "#" characters not followed by a blank.
    virtual int CountVariableRefs(const QString &text) const;
    // The text with "#" variables, the built-in names and the "$" constants replaced, trimmed.
    virtual QString ReplaceVariables(const QString &text) const;
    // Appends the routine's variable names, last step first, then the four "@" names; TRUE.
    virtual bool GetVariableNames(QStringList &names) const;
    // Stores a value in the nearest step owning the "#" name, or in a point-counting setting by an
    // "@" name; FALSE with the reason in error.
    virtual bool SetVariable(const QString &name, double value, QString &error);

    // The comparison operators: 0 "=", 1 "<", 2 ">", 3 "<>", any other "Unknown!".
    virtual QString GetOperatorText(int index) const;
    virtual int GetCategory() const;
    // The palette's tooltip: the description, else the name.
    virtual QString GetDescription() const;
    // Marks the step configured and sends 2037 to the notify window; the send's result, 1 without one.
    virtual qint64 NotifyChanged();
    // What the operator is told when a run starts: a setting the step cannot use as it stands and
    // what the step does instead; empty when there is nothing to tell.
    virtual QString GetRunWarning() const;

    // The one variable of the step (name starting with "#", empty for none) and its run-time value.
    QString GetVariableName() const { return m_strVariableName; }
    void SetVariableName(const QString &name) { m_strVariableName = name; }
    double GetVariableValue() const { return m_dVariableValue; }
    void SetVariableValue(double value) { m_dVariableValue = value; }
    // The routine file that holds the step; the step list sets it (not stored).
    QString GetRoutinePath() const { return m_strRoutinePath; }
    void SetRoutinePath(const QString &path) { m_strRoutinePath = path; }
    int GetDescriptionId() const { return m_nDescriptionId; }

    // The folder text of a category ("Capture", "Image filters", ...); empty outside 0..7.
    static QString GetCategoryName(int category);

protected:
    // Answers to the window, posted; nothing without a window.
    static void PostCmdCompleted(platform::WindowHandle window, qint64 wParam = 0, qint64 lParam = 0);
    // A failed run of the step: reason, when given, tells the operator why (the step list shows it);
    // without one the step was cancelled by the operator or has said why itself.
    static void PostCmdCancelled(platform::WindowHandle window, const QString &reason = {});
    static void PostCmdGoto(platform::WindowHandle window, int row);
    static void PostEditCompleted(platform::WindowHandle window, qint64 wParam = 0);
    static void PostEditCancelled(platform::WindowHandle window);
    // Configured without the change notice (the flow steps' edits).
    void MarkConfigured() { m_bConfigured = true; }
    // A level of the step's record, listed once for store and load: its version word, then its fields
    // (platform::RecordFields); a text is read as at most MaxTextLength characters of it.
    static platform::RecordFields Fields(platform::Archive &archive);

    QString m_strVariableName;
    double m_dVariableValue = 0.0;
    QString m_strName;
    QString m_strComment;
    bool m_bConfigured = false;
    platform::WindowHandle m_pNotifyWnd;
    bool m_bBreakpoint = false;
    bool m_bEnabled = true;
    bool m_bAlwaysEdit = false;
    QString m_strRoutinePath;
    int m_nDescriptionId = 0;
};

// The steps computed by the imaging engine; no fields or behaviour of their own.
class CMilCmdObject : public CCmdObject
{
    LUMAXIS_SERIAL(CMilCmdObject)
public:
    CMilCmdObject() = default;
    CMilCmdObject(int nameId, const QString &comment, int descriptionId)
        : CCmdObject(nameId, comment, descriptionId)
    {
    }
    CMilCmdObject(const QString &name, const QString &comment, int descriptionId)
        : CCmdObject(name, comment, descriptionId)
    {
    }
};

// The flow-control steps (category "Execution"): no variable unless the class sets one; its level of
// the record is a version word 1.
class CCmdFlowObject : public CCmdObject
{
    LUMAXIS_SERIAL(CCmdFlowObject)
public:
    CCmdFlowObject();
    CCmdFlowObject(int nameId, const QString &comment, int descriptionId);

    void serialize(platform::Archive &archive) override;
    int GetCategory() const override;
};

// The stage steps (category "Stage"). Its own record level (version 2) is written by a bare object
// only: the concrete stage steps write their own level directly after the base record.
class CStageCmdObject : public CCmdObject
{
    LUMAXIS_SERIAL(CStageCmdObject)
public:
    // The name "Stage".
    CStageCmdObject();
    CStageCmdObject(int nameId, const QString &comment, int descriptionId)
        : CCmdObject(nameId, comment, descriptionId)
    {
    }

    void serialize(platform::Archive &archive) override;
    int GetCategory() const override;
};

// Reads one step written with its class tag (Archive::writeObject): an object of a class derived from
// CCmdObject, or null for the null object. Another class, a damaged record or a reference to an object
// read before (a step has one owner) throws the archive's exception.
std::unique_ptr<CCmdObject> ReadStepObject(platform::Archive &archive);
