#pragma once

#include "app/measapp.h"

#include <memory>

class CMachineList;
class CMainFrame;
class CMeasureDoc;
class CLumaxisView;

// The application object of the program: it starts the program, owns the process-wide objects
// (device list, properties, the document, the main frame and its view) and shuts them down in order.
class CSorbelinApp : public CVideoMeasureApp
{
public:
    CSorbelinApp();
    ~CSorbelinApp() override;

    // Builds the device list and the rest of the program; false ends the start.
    bool InitInstance();
    // Tears down in the reverse order; returns the exit code.
    int ExitInstance();

    CMachineList *GetMachineList() const override { return m_machineList.get(); }
    CMeasureDoc *GetDocument() const { return m_document.get(); }
    CMainFrame *GetMainFrame() const { return m_mainFrame.get(); }

private:
    std::unique_ptr<CMachineList> m_machineList;
    std::unique_ptr<CMeasureDoc> m_document;
    std::unique_ptr<CMainFrame> m_mainFrame;
};

// Starts the program: builds the application object, shows the main window and runs until it closes.
int runLumaxis(int argc, char **argv);
