#pragma once

// The ground of the tests of the frame's database roads: the lab's SQLite database "Lab" with its
// administrator, configured as the program finds it; the frame with its view is testframe's.
#include "libs/casedb/DatabaseConnection.h"
#include "libs/casedb/FennixDatabase.h"

#include "FrameWithView.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>

namespace labframe {

constexpr const char *kPassword = "lab-secret";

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

} // namespace labframe
