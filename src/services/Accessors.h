#pragma once

#include <QString>

class CExternalMachine;
class CLumaxisProperties;
class CLumaxisStatusBar;
class CLumaxisView;
class CMachineList;
class CMeasureDoc;

// Program-wide access to the objects the application object and the main frame own, which they
// register at start (ProgramServices.h). All of them are for the user-interface thread.

// The single document: the main window's active document; null without a main window.
CMeasureDoc *GetActiveMeasureDoc();

// The image view. Once found it is kept for the view's life; the kept view is forgotten when the
// view is destroyed, so a call after that looks for the active view again.
CLumaxisView *GetActiveImageView();

// The properties container; null until the start-up has created it.
CLumaxisProperties *GetAppProperties();

// The application's input-device list; null without an application object.
CMachineList *GetMachineList();

// The device list's active device, or null.
CExternalMachine *GetCurrentInputDevice();

// The main window's status bar, or null without a main window.
CLumaxisStatusBar *GetMainStatusBar();

// Shows a text of the string table in the status bar's message line; a text of 200 characters or
// more is dropped.
void SetStatusBarText(int stringId);

// Shows a text in the status bar's message line; a text of 200 characters or more is refused with a
// message box instead.
void SetStatusBarText(const QString &text);

namespace services {
// The image view calls this when it goes, so that GetActiveImageView never hands out a destroyed view.
void ForgetImageView(const CLumaxisView *view);
} // namespace services
