#pragma once

// The program started as the operator starts it, with its built-in simulated microscope; the device's
// answers and the camera's frames are held, so a test lets each one go.
#include "acquisition/InputDeviceSequencer.h"
#include "app/frame/Mainfrm.h"
#include "app/start/Lumaxis.h"
#include "libs/casedb/DatabaseConnection.h"
#include "libs/casedb/DatabaseUI.h"
#include "libs/casedb/FennixDatabase.h"
#include "libs/devices/MachineList.h"
#include "libs/devices/SimulatedCamera.h"
#include "libs/devices/SimulatedMicroscope.h"
#include "platform/MessageHub.h"
#include "services/Accessors.h"

#include "ScriptedPromptsGuard.h"
#include "TestEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

class SimulatedProgramTest : public ::testing::Test
{
protected:
    // With testClock the microscope's time is the fixture's clock, which only the test moves.
    explicit SimulatedProgramTest(bool testClock = false)
        : m_testClock(testClock)
    {
    }

    void SetUp() override
    {
        ASSERT_TRUE(app.InitInstance());
        frame = app.GetMainFrame();
        microscope = dynamic_cast<CSimulatedMicroscope *>(app.GetMachineList()->GetMachine(0));
        ASSERT_NE(microscope, nullptr);
        camera = microscope->GetCamera();
        camera->HoldAnswers(true);
        microscope->Answers().hold(true);
        if (m_testClock)
            microscope->SetClock([this] { return clock; });
        // The device answered its start; the sequencer selects it.
        hub().runUntilIdle(100);
        ASSERT_EQ(frame->GetInputDeviceState(), CInputDeviceSequencer::Idle);
        ASSERT_EQ(GetCurrentInputDevice(), microscope);
    }
    void TearDown() override { app.ExitInstance(); }

    static platform::MessageHub &hub() { return platform::MessageHub::instance(); }

    // The frame logged on to a new database of its own as the administrator.
    void logOnToNewDatabase()
    {
        CDatabaseConnection connection;
        connection.m_strName = QStringLiteral("Lab");
        connection.m_strFile = QDir(testenv::scratchDir()).filePath(QStringLiteral("lab.sqlite"));
        auto database = std::make_unique<CFennixDatabase>();
        ASSERT_TRUE(database->Open(connection, {}, CFennixDatabase::OpenMode::CreateIfEmpty));
        ASSERT_TRUE(database->CreateFirstAdministrator(QStringLiteral("admin"), QStringLiteral("secret"),
                                                       QStringLiteral("Ada"), QStringLiteral("Admin")));
        ASSERT_TRUE(database->Logon(QStringLiteral("admin"), QStringLiteral("secret")));
        frame->SetDatabase(std::make_unique<CDatabaseUI>(std::move(database), frame->handle(), frame));
    }

    ScriptedPromptsGuard prompts;
    CSorbelinApp app;
    CMainFrame *frame = nullptr;
    CSimulatedMicroscope *microscope = nullptr;
    CSimulatedCamera *camera = nullptr;
    qint64 clock = 0;

private:
    bool m_testClock;
};
