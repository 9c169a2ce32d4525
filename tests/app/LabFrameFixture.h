#pragma once

// The ground of the tests of the frame's database roads: the lab's SQLite database "Lab" with its
// administrator, configured as the program finds it, and a main frame with its view and document wired
// as the program wires them.
#include "app/frame/Mainfrm.h"
#include "app/start/measapp.h"
#include "libs/casedb/DatabaseConnection.h"
#include "libs/casedb/FennixDatabase.h"
#include "libs/devices/MachineList.h"
#include "measure/Measdoc.h"
#include "settings/LumaxisProperties.h"
#include "view/LumaxisView.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace labframe {

constexpr const char *kPassword = "lab-secret";

// The application without devices.
class App : public CVideoMeasureApp
{
public:
    CMachineList *GetMachineList() const override { return machines.get(); }
    std::unique_ptr<CMachineList> machines = std::make_unique<CMachineList>();
};

// Creates the database in the scratch folder with its administrator "admin" (Ada Admin), lets fill
// add to it while the administrator is logged on, and saves it as the configured connection "Lab".
inline void createLab(CDatabaseConnection &connection, const std::function<void(CFennixDatabase &)> &fill = {})
{
    connection.m_strName = QStringLiteral("Lab");
    connection.m_strFile = testenv::scratchDir() + QStringLiteral("/lab.sqlite");
    {
        CFennixDatabase database;
        ASSERT_TRUE(database.Open(connection, {}, CFennixDatabase::OpenMode::CreateIfEmpty));
        ASSERT_TRUE(database.CreateFirstAdministrator(QStringLiteral("admin"), QString::fromLatin1(kPassword),
                                                      QStringLiteral("Ada"), QStringLiteral("Admin")));
        if (fill) {
            ASSERT_TRUE(database.Logon(QStringLiteral("admin"), QString::fromLatin1(kPassword)));
            fill(database);
        }
    }
    CDatabaseConnectionsArray connections;
    connections.Put(connection);
    ASSERT_TRUE(connections.Save());
}

// The main frame with its view and the document, as the program makes them.
inline void makeFrame(App &app, std::unique_ptr<CMainFrame> &frame, CLumaxisView *&view, CMeasureDoc &document)
{
    app.SetProperties(std::make_unique<CLumaxisProperties>());
    frame = std::make_unique<CMainFrame>();
    ASSERT_EQ(frame->OnCreate(), 0);
    view = new CLumaxisView(frame.get());
    frame->setCentralWidget(view);
    frame->SetActiveView(view);
    frame->SetActiveDocument(&document);
    document.SetView(view);
}

} // namespace labframe
