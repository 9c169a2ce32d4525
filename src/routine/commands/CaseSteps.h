#pragma once

#include "routine/commands/CmdObject.h"

#include <QList>
#include <QPointer>

class CConfirmStepExecutedDlg;

// The case steps (category "Program"), done through the main frame's case database.

// "Save to case": stores the view's image with the document's measurements in the one open case.
class CCmdSaveImageInCase : public CCmdObject
{
    LUMAXIS_SERIAL(CCmdSaveImageInCase)
public:
    CCmdSaveImageInCase();
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;
};

// "New case": a case in the folder of the user's department, made as the main frame's command makes
// one. Without a logged-on database it says so and is cancelled.
class CCmdNewCase : public CCmdObject
{
    LUMAXIS_SERIAL(CCmdNewCase)
public:
    CCmdNewCase();
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;
};

// "Open case": the cases to open. Its edit clears them and opens the case database explorer; the
// operator opens the cases there and answers the step's box, and the next run takes the cases then open.
class CCmdOpenCase : public CCmdObject
{
    LUMAXIS_SERIAL(CCmdOpenCase)
public:
    CCmdOpenCase();
    ~CCmdOpenCase() override;

    // Version 2 with an id list of its own; version 1, read only, held the framework's list of longs.
    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool NeedsInteractiveEdit() const override;
    // Without a database it says so and is cancelled; else the explorer opens and the step's box waits.
    void EditOnImage(platform::WindowHandle notify) override;
    // Opens its cases in list order (a refused one does not keep the others closed; the step is then
    // cancelled); a step with no cases takes those open now. Without a database it says so and completes.
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;

    const QList<qint32> &GetCaseIds() const { return m_caseIds; }
    void SetCaseIds(const QList<qint32> &ids) { m_caseIds = ids; }
    // The box the edit waits on; null when none is open. The step keeps it until its next edit.
    CConfirmStepExecutedDlg *GetConfirmBox() const;

private:
    QList<qint32> m_caseIds;
    QPointer<CConfirmStepExecutedDlg> m_pBox;
};

// "Close open cases": cancelled when the user keeps them open; nothing is open without a database.
class CCmdCloseCases : public CCmdObject
{
    LUMAXIS_SERIAL(CCmdCloseCases)
public:
    CCmdCloseCases();
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;
};

namespace casesteps {
// What a case step says when no case database is open.
QString NoDatabaseText();
} // namespace casesteps
