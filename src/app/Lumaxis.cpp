/*
 * Runs the program from start to exit. runLumaxis creates the QApplication first, because the
 * widgets built in InitInstance need it, then enters the event loop until the last window closes.
 * On a normal run ExitInstance is called twice, directly and from the destructor; the second call
 * finds empty pointers, and resetting those does nothing.
 */
#include "app/Lumaxis.h"

#include "app/LumaxisProperties.h"
#include "app/Mainfrm.h"
#include "libs/devices/MachineList.h"
#include "measure/Measdoc.h"
#include "view/LumaxisView.h"

#include <QApplication>

CSorbelinApp::CSorbelinApp() = default;

CSorbelinApp::~CSorbelinApp()
{
    ExitInstance();
}

bool CSorbelinApp::InitInstance()
{
    m_machineList = std::make_unique<CMachineList>();
    SetProperties(std::make_unique<CLumaxisProperties>());

    m_document = std::make_unique<CMeasureDoc>();
    m_mainFrame = std::make_unique<CMainFrame>();
    if (m_mainFrame->OnCreate() != 0)
        return false;
    auto *view = new CLumaxisView(m_mainFrame.get());
    m_mainFrame->setCentralWidget(view);
    m_mainFrame->SetActiveView(view);
    m_mainFrame->SetActiveDocument(m_document.get());
    m_mainFrame->show();
    return true;
}

int CSorbelinApp::ExitInstance()
{
    // The frame holds raw pointers to the document and the view, so it goes before the document.
    m_mainFrame.reset();
    m_document.reset();
    m_properties.reset();
    m_machineList.reset();
    return 0;
}

int runLumaxis(int argc, char **argv)
{
    QApplication qtApp(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Dravkin"));
    QApplication::setApplicationName(QStringLiteral("Lumaxis"));

    CSorbelinApp app;
    if (!app.InitInstance())
        return 1;
    QObject::connect(&qtApp, &QApplication::lastWindowClosed, &qtApp, &QApplication::quit);
    const int result = QApplication::exec();
    return app.ExitInstance() == 0 ? result : 1;
}
