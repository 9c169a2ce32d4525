// Annotations stored with their image in the case database: drawn on an image opened from a case,
// they are in the case when the image is opened again; a damaged stored overlay is refused and the
// image still opens; a user who may not change the case is told.
#include "app/frame/Mainfrm.h"

#include "app/start/measapp.h"
#include "libs/annotations/AnnoLine.h"
#include "libs/casedb/DatabaseConnection.h"
#include "libs/casedb/DatabaseUI.h"
#include "libs/casedb/FennixDatabase.h"
#include "libs/devices/MachineList.h"
#include "libs/imaging/ImageInfo.h"
#include "measure/Measdoc.h"
#include "platform/CommandRouter.h"
#include "settings/LumaxisProperties.h"
#include "view/LumaxisView.h"

#include "LabFrameFixture.h"
#include "ScriptedPromptsGuard.h"
#include "SettingsStores.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <opencv2/core.hpp>

namespace {

using labframe::kPassword;

class AnnotationsDatabaseTest : public ::testing::Test, protected testframe::FrameWithView
{
protected:
    void SetUp() override
    {
        settingsstores::clear();
        ASSERT_NO_FATAL_FAILURE(labframe::createLab(m_connection));
        ASSERT_NO_FATAL_FAILURE(makeFrame());
        view->resize(400, 300);
        logOn(QStringLiteral("admin"), QString::fromLatin1(kPassword));

        // A case with one stored image of 200 x 150 pixels.
        caseKey = addCase(QStringLiteral("Weld 7"));
        CImageInfo image;
        image.InitImage(200, 150, RGB(40, 80, 120));
        ASSERT_TRUE(db().StoreImage(caseKey, image, QStringLiteral("field"), imageKey));
    }
    void TearDown() override
    {
        destroyFrame();
        settingsstores::clear();
    }

    void logOn(const QString &user, const QString &password)
    {
        CStartParameters &start = app.GetStartParameters();
        start.database = QStringLiteral("Lab");
        start.user = user;
        start.password = password;
        frame->LogonDefaultDatabase();
        ASSERT_TRUE(frame->GetDatabase()->IsLoggedOn());
    }
    CFennixDatabase &db() { return *frame->GetDatabase()->GetDatabase(); }
    int addCase(const QString &name)
    {
        CCaseRecord draft;
        CControl field;
        field.SetName(QStringLiteral("Name"));
        field.SetValueText(name);
        draft.caseFields << field;
        int key = -1;
        EXPECT_TRUE(db().CreateCase(draft, key));
        return key;
    }
    // The stored image as another workstation reads it.
    CImageInfo storedImage()
    {
        CFennixDatabase other;
        EXPECT_TRUE(other.Open(m_connection));
        EXPECT_TRUE(other.Logon(QStringLiteral("admin"), QString::fromLatin1(kPassword)));
        CImageInfo image;
        EXPECT_TRUE(other.LoadImage(imageKey, image));
        return image;
    }
    // Opens the case image in the view, after another image so that it is read afresh.
    void openInView()
    {
        CImageInfo other;
        other.InitImage(50, 50, RGB(0, 0, 0));
        view->SetImage(&other, 1, 1);
        frame->OpenDatabaseImage(imageKey);
        view->SetZoom(1.0);
        view->SetScrollPosition(0, 0, 1);
    }
    void sendMouse(QEvent::Type type, QPoint point, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(point), QPointF(view->mapToGlobal(point)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }
    void drawLine(QPoint from, QPoint to)
    {
        ASSERT_TRUE(frame->GetCommandRouter().route(40585));
        sendMouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        sendMouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        sendMouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    // Replaces the stored overlay's bytes, as damage on the disc or a foreign writer would.
    void overwriteOverlay(const QByteArray &bytes)
    {
        const QString name = QStringLiteral("damage");
        {
            QSqlDatabase sql = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            sql.setDatabaseName(m_connection.m_strFile);
            ASSERT_TRUE(sql.open());
            QSqlQuery query(sql);
            ASSERT_TRUE(query.prepare(QStringLiteral("UPDATE images SET overlay = ? WHERE id = ?")));
            query.addBindValue(bytes);
            query.addBindValue(imageKey);
            ASSERT_TRUE(query.exec());
        }
        QSqlDatabase::removeDatabase(name);
    }
    QByteArray storedOverlay()
    {
        QByteArray bytes;
        const QString name = QStringLiteral("peek");
        {
            QSqlDatabase sql = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            sql.setDatabaseName(m_connection.m_strFile);
            EXPECT_TRUE(sql.open());
            QSqlQuery query(sql);
            query.prepare(QStringLiteral("SELECT overlay FROM images WHERE id = ?"));
            query.addBindValue(imageKey);
            if (query.exec() && query.next())
                bytes = query.value(0).toByteArray();
        }
        QSqlDatabase::removeDatabase(name);
        return bytes;
    }

    CDatabaseConnection m_connection;
    int caseKey = -1;
    int imageKey = -1;
};

} // namespace

TEST_F(AnnotationsDatabaseTest, ALineDrawnOnACaseImageIsInTheCaseWhenTheImageIsOpenedAgain)
{
    ScriptedPromptsGuard prompts;
    openInView();
    ASSERT_EQ(view->GetImage()->GetAnnotationCount(), 0);
    drawLine(QPoint(10, 20), QPoint(150, 90));
    ASSERT_EQ(view->GetImage()->GetAnnotationCount(), 1);

    // Saved with the release of the drag: another workstation reads it with the image.
    const CImageInfo stored = storedImage();
    ASSERT_EQ(stored.GetAnnotationCount(), 1);
    const auto *line = dynamic_cast<const CAnnoLine *>(stored.GetAnnotations().front().get());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetStart(), QPointF(10, 20));
    EXPECT_EQ(line->GetEnd(), QPointF(150, 90));

    // Another image in the view, then the case image again: the line is back.
    openInView();
    ASSERT_EQ(view->GetImage()->GetAnnotationCount(), 1);
    const auto *reopened = dynamic_cast<const CAnnoLine *>(view->GetImage()->GetAnnotations().front().get());
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->GetEnd(), QPointF(150, 90));
    EXPECT_EQ(view->grab().toImage().pixel(80, 55), qRgb(0, 0, 0)) << "shown in its black over the image";

    // Deleting it empties the stored overlay.
    prompts.expectMessage(10886, platform::Prompts::Button::Yes);
    ASSERT_TRUE(frame->GetCommandRouter().route(40593));
    EXPECT_EQ(storedImage().GetAnnotationCount(), 0);
}

// A stored overlay that does not read is refused whole: the image opens without annotations and
// nothing crashes; a good overlay after it is read again.
TEST_F(AnnotationsDatabaseTest, ADamagedStoredOverlayIsRefusedAndTheImageStillOpens)
{
    ScriptedPromptsGuard prompts;
    openInView();
    drawLine(QPoint(10, 20), QPoint(150, 90));
    const QByteArray good = storedOverlay();
    ASSERT_FALSE(good.isEmpty());

    QByteArray badThickness = good;
    // The line's thickness is the record's last four bytes.
    badThickness.replace(badThickness.size() - 4, 4, QByteArray("\x00\x00\x00\x00", 4));
    const QByteArray cases[] = {good.left(good.size() / 2), badThickness, QByteArray("\xFF\xFF\xFF\xFF\x7F", 5),
                                QByteArray(300, '\xFF')};
    for (const QByteArray &bytes : cases) {
        overwriteOverlay(bytes);
        openInView();
        ASSERT_NE(view->GetImage(), nullptr);
        EXPECT_EQ(view->GetImage()->GetWidth(), 200) << "the image opened";
        EXPECT_EQ(view->GetImage()->GetAnnotationCount(), 0) << bytes.toHex().left(40).constData();
    }
    overwriteOverlay(good);
    openInView();
    EXPECT_EQ(view->GetImage()->GetAnnotationCount(), 1);
}

// A user who may only look at the case is told that the overlay was not saved.
TEST_F(AnnotationsDatabaseTest, AViewerIsToldThatTheOverlayWasNotSaved)
{
    CUser vera;
    vera.m_strLogin = QStringLiteral("vera");
    ASSERT_TRUE(db().AddUser(vera, QStringLiteral("v")));
    QList<CRole> roles;
    db().GetRoles(roles);
    int viewer = -1;
    for (const CRole &role : std::as_const(roles))
        if (role.name == QLatin1String("Viewer"))
            viewer = role.id;
    CDepartmentRole department;
    db().GetCurrentDepartmentRole(department);
    ASSERT_TRUE(db().SetUserRole(vera.m_nId, department.departmentId, viewer));
    frame->CloseDatabase();
    logOn(QStringLiteral("vera"), QStringLiteral("v"));

    ScriptedPromptsGuard prompts;
    openInView();
    ASSERT_EQ(view->GetImage()->GetWidth(), 200);
    prompts.expectMessage(10915).withIcon(platform::Prompts::Icon::Warning);
    drawLine(QPoint(10, 20), QPoint(150, 90));
    EXPECT_EQ(view->GetImage()->GetAnnotationCount(), 1) << "the line stays in the view";
    EXPECT_EQ(storedImage().GetAnnotationCount(), 0);
}
