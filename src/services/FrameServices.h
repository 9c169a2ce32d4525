#pragma once

#include "platform/MessageHub.h"

#include <QString>

class CDatabaseUI;
class CImageInfo;
class CLumaxisStatusBar;
class CLumaxisView;
class CMeasure;
class CMeasureDataXTPFrameWnd;
class CMeasureDoc;
class QWidget;

// What the layers below the main window need of it, as narrow interfaces the frame implements. The
// frame is reached through services::MainFrame() (ProgramServices.h); the view and the document never
// include the frame's own headers.
//
// One interface per level of the main window, so each service sits where its owner does:
//   IFrameServices       the lowest frame level: active document and view, status bar, info window;
//   IImageFrameServices  the image frame: finished measurements, the image files and the case
//                        database's images, the routine image buffer;
//   IMainFrameServices   the main frame: its command routing, panes, cases, stage patterns.
// A layer that needs a further service of the frame adds it to the interface of the level that owns
// it (or, for a whole area, an interface of its own beside these that the frame also inherits) and
// asks for it with services::MainFrameAs<Interface>(), which is null while the main window does not
// offer it.
namespace services {

class IFrameServices
{
public:
    // x and y both at this value centre an information popup over its parent.
    static constexpr int Centred = -999;

    // The window the frame's messages go to (status texts among them).
    virtual platform::WindowHandle GetFrameHandle() const = 0;
    // The frame's active view, any kind; null without one.
    virtual QWidget *GetActiveView() const = 0;
    // The active view when it is an image view (run-time class test), else null.
    virtual CLumaxisView *GetActiveLumaxisView() const = 0;
    // The single document; null without one.
    virtual CMeasureDoc *GetActiveDocument() const = 0;
    // The status bar; null before creation and after the window was destroyed.
    virtual CLumaxisStatusBar *GetStatusBar() const = 0;
    // An information popup, shown at once, that closes itself after displayTimeMs (0 keeps it until
    // closed); bitmapId 0 shows no bitmap; x and y are screen coordinates, both Centred centre it
    // over parent.
    virtual void ShowInfoWindow(const QString &text, int bitmapId, int displayTimeMs, QWidget *parent, int x,
                                int y) = 0;

protected:
    ~IFrameServices() = default;
};

class IImageFrameServices
{
public:
    // Files a finished measurement: the routine's field and step, the case database, the results
    // window.
    virtual void RegisterMeasurement(CMeasure *measure) = 0;
    // Takes a measurement back out of the database and the results window; the window's answer.
    virtual int UnregisterMeasurement(CMeasure *measure) = 0;
    // Removes the results of one field of a routine run over fields: from the document, the database
    // and the results window.
    virtual void DiscardFieldResults(const QString &routine, int field) = 0;
    // Hands the view's working image to the comparison window, when there is one.
    virtual void SendImageToCompare() = 0;
    // The results window of the measurement library, made on first use.
    virtual CMeasureDataXTPFrameWnd *GetResultsWindow() = 0;
    // Saves the view's image with the frame's checks (export permission, a format it can save); false,
    // after the frame's own message, when refused or failed.
    virtual bool SaveImageToFile(const QString &path) = 0;
    // The routine image buffer: the capture steps fill it, the restore steps read it.
    virtual CImageInfo &RoutineRestoreImage() = 0;
    // Loads an image of the open case database into the view; nothing without a database.
    virtual void OpenDatabaseImage(int imageKey) = 0;
    // The open case database; null while none is open.
    virtual CDatabaseUI *GetDatabase() const = 0;
    // A new case in the project (-1: in the user's department), made as the frame's own command makes
    // it; its key, -1 when the database refused, 0 without a database.
    virtual int CreateCaseInProject(int projectKey) = 0;
    // One character the image view received while the bar-code reader is in use (the reader types
    // like a keyboard); true when the key belongs to a scan and goes to no other command.
    virtual bool OnBarCodeKey(int character) = 0;

protected:
    ~IImageFrameServices() = default;
};

class IMainFrameServices
{
public:
    // Runs a command through the main window's command routing, as a menu item does (only while its
    // update enables it); false when it did not run.
    virtual bool ExecuteCommand(int id) = 0;

protected:
    ~IMainFrameServices() = default;
};

// The status bar's panes shown again at once, for a change the user must see without waiting for
// the bar's next refresh (the view's zoom). Offered by the frame that has the status bar.
class IStatusPanes
{
public:
    virtual void RefreshStatusPanes() = 0;

protected:
    ~IStatusPanes() = default;
};

// The current input device started again ("RestartCurrentMachine" of the device library).
class IInputDeviceRestart
{
public:
    virtual void ReselectInputDevice() = 0;

protected:
    ~IInputDeviceRestart() = default;
};

} // namespace services
