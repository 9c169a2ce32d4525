#pragma once

#include "platform/WindowHandle.h"
#include "routine/editor/CommandListCtrl.h"

#include <QWidget>

#include <functional>

class QTableWidget;

// The routine editor in its pane: the step list of the program's one routine, shown as a table. The
// main frame opens routines through it (start files, the hand-over of a second start, recent files)
// and forwards the run commands to it.
class CRoutineXTPFrameWnd : public QWidget
{
    Q_OBJECT
public:
    // notify: the window that executes and edits steps (the image frame).
    explicit CRoutineXTPFrameWnd(platform::WindowHandle notify, QWidget *parent = nullptr);
    ~CRoutineXTPFrameWnd() override;

    CCommandListCtrl &GetStepList() { return *m_list; }
    QString GetRoutineId() const { return m_list->GetRoutineId(); }
    int GetCurrentStep() const { return m_list->GetCurrentStep(); }

    // Loads a routine file; true when it loaded (the file is then a recent file).
    bool OpenRoutine(const QString &path);
    // The same, but only while no routine runs.
    bool OpenRoutineIfIdle(const QString &path);
    // The list's commands: step forward, run, run over fields, stop.
    bool OnCommand(int id);

    // Where an opened routine is recorded as a recent file.
    std::function<void(const QString &)> addToRecentFiles;

private:
    void refreshRows();
    void refreshStates();

    std::unique_ptr<CCommandListCtrl> m_list;
    QTableWidget *m_table = nullptr;
};
