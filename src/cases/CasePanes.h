#pragma once

#include "cases/CaseListItem.h"

#include "platform/MessageHub.h"

#include <QList>

class CDatabaseUI;

namespace casepanes {

// The message by which the case panes hand a menu command to the main window (the command id in
// wParam); the main window runs it through its command chain, where the search pane comes first.
inline constexpr platform::MessageId kCommandMessage = 0x0111;

// Runs the command in the main window at once, or queues it behind the current message.
void SendCommand(platform::WindowHandle mainWindow, int id);
void PostCommand(platform::WindowHandle mainWindow, int id);

} // namespace casepanes

// What the main frame asks of the case search pane (tree or list of found cases): it hands the pane
// the open database at every log-on and log-off, and asks it for the selection when it opens,
// deletes, previews or inspects cases. The pane registers itself with the frame when it is made.
class ICaseSearchPane
{
public:
    virtual ~ICaseSearchPane() = default;

    // Takes the open database (null after log-off) and rebuilds its criteria; the pane's answer.
    virtual int SetDatabase(CDatabaseUI *database) = 0;
    // Appends the selected cases (with flag 1 a selected project adds all its cases); true when the
    // list is not empty afterwards.
    virtual bool GetSelectedCases(QList<CaseListItem> &items, int flag) = 0;
    // 1 in tree view; the list's selected rows otherwise.
    virtual int GetSelectedCount() const = 0;
    // The selected project or department node of the tree; false in list view or without one.
    virtual bool GetSelectedProject(CaseListItem &item) = 0;
    virtual bool GetSelectedDepartment(CaseListItem &item) = 0;
    virtual bool AddCase(int caseKey) = 0;
    virtual void SelectCase(int caseKey) = 0;
    virtual int RemoveCase(int caseKey) = 0;
    virtual void RemoveProject(int projectKey) = 0;
    virtual bool RefreshCase(int caseKey) = 0;
    virtual void ClearSearchCriteria() = 0;
    virtual bool RefreshDepartmentNodes() = 0;
};

// What the main frame asks of the case image preview.
class ICaseImagePreview
{
public:
    virtual ~ICaseImagePreview() = default;

    // Shows the images of these cases in cells of that size.
    virtual void SetCases(CDatabaseUI *database, const QList<CaseListItem> &cases, int cellWidth, int cellHeight) = 0;
    // The database keys of the selected thumbnails; their number.
    virtual int GetSelectedImages(QList<int> &imageKeys) = 0;
};
