#include "CaseDbFixture.h"
#include "CaseDbTestData.h"
#include "ScriptedPromptsGuard.h"
#include "TestEnvironment.h"

#include "libs/casedb/AdminDialogs.h"
#include "libs/casedb/AuditDlg.h"
#include "libs/casedb/CaseWnd.h"
#include "libs/casedb/DatabaseDialogs.h"
#include "libs/casedb/DatabaseManager.h"
#include "libs/casedb/DatabaseUI.h"
#include "libs/casedb/FieldEditors.h"
#include "libs/casedb/Settings.h"
#include "platform/MessageHub.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>

namespace {

// The case window's "Add image..." button.
QPushButton *addImageButton(const CCaseWnd &window)
{
    // The button is recognised by its caption, including the ampersand that marks the shortcut
    // key. A changed caption gives null, which the callers check before they click.
    for (QPushButton *button : window.findChildren<QPushButton *>()) {
        if (button->text() == QLatin1String("&Add image..."))
            return button;
    }
    return nullptr;
}

// Stands for the main frame: records the library's messages by name.
class FrameStandIn : public platform::MessageTarget
{
public:
    qint64 handleMessage(const platform::Message &message) override
    {
        // Keeps name and first parameter as one text, such as "CaseClosed 7" for case 7, so that a
        // test can compare the messages and their order directly.
        received << QStringLiteral("%1 %2").arg(platform::MessageHub::instance().messageName(message.id)).arg(message.wParam.toInteger());
        return 0;
    }
    QStringList received;
};

// Finds a dialog's widget by type and object name. A missing one is recorded under its name, so
// the log tells which widget the test was looking for.
template <class T>
T *child(QDialog &dialog, const char *name)
{
    T *found = dialog.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Adds a saved connection and a frame to the case database fixture. The frame belongs to the
// fixture, so it outlives a CDatabaseUI held by a test body, which may still send messages while
// it is destroyed.
class DatabaseUITest : public CaseDbTest
{
protected:
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // asked for here before the connection is used.
    void SetUp() override
    {
        CaseDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        CDatabaseConnectionsArray connections;
        connections.Put(m_connection);
        ASSERT_TRUE(connections.Save());
    }

    // The database opened as the frame opens it at start, as the administrator.
    std::unique_ptr<CDatabaseUI> logOnSilently(const QString &user = QStringLiteral("admin"),
                                               const QString &password = QString::fromLatin1(kAdminPassword))
    {
        std::unique_ptr<CDatabaseUI> database;
        const CRetCode result = CDatabaseManager::CreateDatabaseUIAndSilentlyOpenDatabase(
            nullptr, m_frame.handle(), m_connection.m_strName, user, password, {}, {}, 0, database);
        // A function that returns a value cannot use ASSERT_TRUE, so a failed log-on is recorded
        // here and the caller gets whatever pointer was set. Tests that go on regardless would use
        // a null pointer.
        EXPECT_TRUE(result) << result.GetMessage().toStdString();
        return database;
    }

    FrameStandIn m_frame;
};

TEST_P(DatabaseUITest, SilentLogOnAnswersWithTheCodesTheFrameTellsApart)
{
    struct Row
    {
        const char *database;
        const char *user;
        const char *password;
        const char *department;
        quint32 code;
    };
    // The rows hold bare pointers into this array, so it has to live as long as the loop that
    // reads them.
    const QByteArray password(kAdminPassword);
    // Each row has one thing wrong: the password, the department or the connection name. The
    // expected code therefore belongs to that mistake alone.
    for (const Row &row : {Row{"Test", "admin", "wrong", "", casedb::kCodeLoginFailed},
                           Row{"Test", "admin", password.constData(), "Nowhere", casedb::kCodeNoSuchDepartment},
                           Row{"Elsewhere", "admin", password.constData(), "", casedb::kCodeCannotOpen}}) {
        std::unique_ptr<CDatabaseUI> database;
        const CRetCode result = CDatabaseManager::CreateDatabaseUIAndSilentlyOpenDatabase(
            nullptr, m_frame.handle(), QString::fromLatin1(row.database), QString::fromLatin1(row.user),
            QString::fromLatin1(row.password), QString::fromLatin1(row.department), {}, 0, database);
        EXPECT_EQ(result.GetCode(), row.code) << row.database << " " << row.password << " " << row.department;
        // A failed log-on must leave the caller's pointer null, not hand over an object that is
        // not logged on.
        EXPECT_EQ(database, nullptr);
    }
    auto database = logOnSilently();
    ASSERT_TRUE(database && database->IsLoggedOn());
    EXPECT_EQ(database->GetDatabaseName(), QStringLiteral("Test"));
    EXPECT_TRUE(database->GrantsFullAdministration());
    // The administrator has the right, so the change from true to false comes from the switch
    // alone.
    database->SetAdministrationAllowed(false);
    EXPECT_FALSE(database->GrantsFullAdministration()) << "the frame's switch only takes away";
    // A user setting is reachable only while somebody is logged on. The value 3 can be read back
    // until the database object is destroyed, after which the same call answers with the caller's
    // default, 0.
    EXPECT_TRUE(CSettings::Instance().SetUserInt(QStringLiteral("SearchCaseLastForm"), 3));
    EXPECT_EQ(CSettings::Instance().GetSettingInt(QStringLiteral("SearchCaseLastForm"), 0), 3);
    database.reset();
    EXPECT_EQ(CSettings::Instance().GetSettingInt(QStringLiteral("SearchCaseLastForm"), 0), 0) << "no database, defaults";
}

TEST_P(DatabaseUITest, NewCasesTakeTheDefaultValuesAndClosingReachesTheFrame)
{
    // Both fields are added before the operator's session starts, so the new case is made from a
    // form that already has them.
    CControl received(-1, QStringLiteral("Received"), FieldDate);
    ASSERT_TRUE(m_db->AddFormField(caseFormId(), received));
    CControl count(-1, QStringLiteral("Pieces"), FieldNumber);
    ASSERT_TRUE(m_db->AddFormField(caseFormId(), count));
    auto database = logOnSilently();
    ASSERT_TRUE(database);
    // The default is called "name" and the field "Name": defaults find their field without regard
    // to case.
    CControlDefaultValue name(QStringLiteral("name"), QStringLiteral("Ann Lee"));
    CControlDefaultValue pieces(QStringLiteral("Pieces"));
    pieces.SetInteger(12);
    CControlDefaultValue date(QStringLiteral("Received"));
    // The field holds a date, so the time of 9:00 is dropped and the stored text is just
    // 2024-05-06.
    date.SetDateTime(QDateTime(QDate(2024, 5, 6), QTime(9, 0)));
    database->GetCaseFieldDefaults() = {name, pieces, date};

    // Creating the case also opens it. The returned key is used for the stored record, the list of
    // open cases and the window's title.
    const int key = database->CreateCase(nullptr, QStringLiteral("LIMS-7"), 1, QStringLiteral("saved by LIMS"), -1);
    ASSERT_GT(key, 0);
    CCaseRecord record;
    ASSERT_TRUE(m_db->GetCase(key, record));
    EXPECT_EQ(record.externalKey, QStringLiteral("LIMS-7"));
    EXPECT_EQ(record.caseFields.Find(QStringLiteral("Name"))->GetValueText(), QStringLiteral("Ann Lee"));
    EXPECT_EQ(record.caseFields.Find(QStringLiteral("Pieces"))->GetValueText(), QStringLiteral("12"));
    EXPECT_EQ(record.caseFields.Find(QStringLiteral("Received"))->GetValueText(), QStringLiteral("2024-05-06"));
    EXPECT_EQ(database->GetOpenCases(), QList<int>{key});
    ASSERT_NE(database->GetCaseWindow(key), nullptr);
    EXPECT_TRUE(database->GetCaseWindow(key)->windowTitle().contains(QStringLiteral("Ann Lee")));

    ASSERT_TRUE(database->CloseCase(key));
    EXPECT_TRUE(database->GetOpenCases().isEmpty());
    // The whole list is compared, so creating and opening the case must not have sent the frame
    // anything; closing it sends exactly one message.
    EXPECT_EQ(m_frame.received, QStringList{QStringLiteral("CaseClosed %1").arg(key)});

    ASSERT_TRUE(database->DeleteCase(key));
    // Only the last message is looked at, which leaves open whether deletion sends others before
    // it.
    EXPECT_EQ(m_frame.received.last(), QStringLiteral("CaseDeleted %1").arg(key));
}

TEST_P(DatabaseUITest, TheCaseWindowSavesAsksBeforeDroppingAndRespectsReadOnly)
{
    const int key = addCase(*m_db, QStringLiteral("Before"));
    auto database = logOnSilently();
    ASSERT_TRUE(database->OpenCase(key, nullptr, false));
    CCaseWnd *window = database->GetCaseWindow(key);
    ASSERT_NE(window, nullptr);
    auto *name = qobject_cast<QLineEdit *>(window->GetFieldEditors()->EditorOf(QStringLiteral("Name")));
    ASSERT_NE(name, nullptr);
    name->setText(QStringLiteral("After"));
    // QLineEdit sends textEdited only for typing, not for setText. Without this line the window
    // would not hear of the change and nothing would be pending.
    emit name->textEdited(name->text());
    EXPECT_EQ(database->GetPendingItemsCount(), 1);
    {
        // Answering Cancel must give 0 and leave the edit pending; the next block depends on it,
        // as it expects the same question again.
        ScriptedPromptsGuard prompts;
        prompts.expectMessage(QStringLiteral("not saved"), platform::Prompts::Button::Cancel);
        EXPECT_EQ(database->QueryLogOut(), 0) << "Cancel keeps the user logged on";
    }
    {
        ScriptedPromptsGuard prompts;
        // Yes saves the typed value before QueryClose agrees with 1. The record is then read
        // through the other session, so it shows what is in the database and not what the window
        // holds.
        prompts.expectMessage(QStringLiteral("not saved"), platform::Prompts::Button::Yes);
        EXPECT_EQ(database->QueryClose(), 1);
    }
    CCaseRecord record;
    ASSERT_TRUE(m_db->GetCase(key, record));
    EXPECT_EQ(record.caseFields.Find(QStringLiteral("Name"))->GetValueText(), QStringLiteral("After"));
    EXPECT_EQ(database->GetPendingItemsCount(), 0);

    // The frame's read-only switch: the window opens with its fields locked.
    database->CloseCase(key);
    // The switch is set while the case is closed, so what is tested is that a window opened
    // afterwards takes it over, down to the single editor.
    database->SetAllCaseFieldsReadOnly(true);
    ASSERT_TRUE(database->OpenCase(key, nullptr, false));
    EXPECT_TRUE(database->GetCaseWindow(key)->IsReadOnly());
    EXPECT_TRUE(qobject_cast<QLineEdit *>(database->GetCaseWindow(key)->GetFieldEditors()->EditorOf(QStringLiteral("Name")))->isReadOnly());
}

// What the operator typed into the case window and has not saved yet stays when an image is added,
// by the window's "Add image..." as by the frame saving the view's image into the open case: only the
// image list is read again. Saved afterwards, the typed values are the case's.
// The case window's thumbnails of images just added, from files of each kind and from the frame's
// image in memory: red stays red and blue stays blue (pixels are kept blue first, as OpenCV keeps them).
TEST_P(DatabaseUITest, TheCaseWindowsThumbnailsOfNewImagesKeepTheirColours)
{
    const int key = addCase(*m_db, QStringLiteral("Colours"));
    auto database = logOnSilently();
    ASSERT_TRUE(database->OpenCase(key, nullptr, false));
    CCaseWnd *window = database->GetCaseWindow(key);
    ASSERT_NE(window, nullptr);
    auto *list = window->findChild<QListWidget *>();
    ASSERT_NE(list, nullptr);

    // Red on the left half, blue on the right.
    CImageInfo halves;
    // The two rectangles cover the whole picture, columns 0 to 31 and 32 to 63, so no pixel keeps
    // its first value. With blue stored first, (0, 0, 255) is red and (255, 0, 0) is blue.
    halves.InitImage(64, 48, 0);
    halves.mat()(cv::Rect(0, 0, 32, 48)).setTo(cv::Scalar(0, 0, 255));
    halves.mat()(cv::Rect(32, 0, 32, 48)).setTo(cv::Scalar(255, 0, 0));
    // Looks at the last item of the list, where a new image is expected. An ASSERT in here leaves
    // only the lambda, not the test, so the remaining kinds are still tried.
    const auto checkNewest = [&](const char *road) {
        SCOPED_TRACE(road);
        ASSERT_GT(list->count(), 0);
        const QImage icon = list->item(list->count() - 1)->icon().pixmap(QSize(96, 96)).toImage();
        ASSERT_FALSE(icon.isNull());
        // A quarter and three quarters of the width lie in the middle of each half, away from the
        // edge where scaling or JPEG blends the colours. In an icon 64 wide these are columns 16
        // and 48.
        const QColor left = icon.pixelColor(icon.width() / 4, icon.height() / 2);
        const QColor right = icon.pixelColor(icon.width() * 3 / 4, icon.height() / 2);
        // The limits leave room for lossy compression, yet swapped channels would fail clearly:
        // the left side would then have hardly any red and a blue near 255.
        EXPECT_GT(left.red(), 200);
        EXPECT_LT(left.blue(), 60);
        EXPECT_GT(right.blue(), 200);
        EXPECT_LT(right.red(), 60);
    };

    QPushButton *addImage = addImageButton(*window);
    ASSERT_NE(addImage, nullptr);
    for (const char *kind : {"png", "jpg", "bmp", "tif"}) {
        const QString path = QDir(testenv::scratchDir()).filePath(QStringLiteral("halves.%1").arg(QLatin1String(kind)));
        ASSERT_TRUE(halves.SaveImage(path, 95, 1).IsSuccess()) << kind;
        {
            ScriptedPromptsGuard prompts;
            // The click opens the file dialog and returns only when the image has been added, so
            // the answer has to be waiting beforehand.
            prompts.expectOpenFile(path);
            addImage->click();
        }
        checkNewest(kind);
    }
    // No case is named in this call; the image goes into the one case that is open. It takes the
    // road from memory, without a file being decoded.
    ASSERT_TRUE(database->SaveImage(halves, 0));
    checkNewest("the frame's image");
}

TEST_P(DatabaseUITest, AddingAnImageKeepsWhatWasTypedIntoTheCaseWindow)
{
    const int key = addCase(*m_db, QStringLiteral("Before"));
    auto database = logOnSilently();
    ASSERT_TRUE(database->OpenCase(key, nullptr, false));
    CCaseWnd *window = database->GetCaseWindow(key);
    ASSERT_NE(window, nullptr);
    auto *name = qobject_cast<QLineEdit *>(window->GetFieldEditors()->EditorOf(QStringLiteral("Name")));
    auto *description = qobject_cast<QPlainTextEdit *>(window->GetFieldEditors()->EditorOf(QStringLiteral("Description")));
    ASSERT_NE(name, nullptr);
    ASSERT_NE(description, nullptr);
    // Selecting the old text lets the typing replace "Before" instead of adding to it. Real key
    // events also make the editors send their own signals, so nothing has to be emitted by hand.
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Ann Lee"));
    QTest::keyClicks(description, QStringLiteral("Weld, second pass"));
    ASSERT_TRUE(window->IsModified());
    // The editors as the window shows them now (a window that refills its fields makes new ones).
    const auto shown = [&] {
        // The editors are looked up on each call. The pointers taken earlier would still show the
        // typed text, or point to deleted widgets, if the window had rebuilt its fields.
        const auto *nameNow = qobject_cast<QLineEdit *>(window->GetFieldEditors()->EditorOf(QStringLiteral("Name")));
        const auto *descriptionNow =
            qobject_cast<QPlainTextEdit *>(window->GetFieldEditors()->EditorOf(QStringLiteral("Description")));
        return QStringList{nameNow ? nameNow->text() : QString(),
                           descriptionNow ? descriptionNow->toPlainText() : QString()};
    };
    const QStringList typed{QStringLiteral("Ann Lee"), QStringLiteral("Weld, second pass")};
    // Checked before any image is added, so that a later difference can only come from adding one.
    ASSERT_EQ(shown(), typed);

    const QString path = QDir(testenv::scratchDir()).filePath(QStringLiteral("weld.png"));
    ASSERT_TRUE(casedbtest::patternImage(32, 24).SaveImage(path, 90, 1).IsSuccess());
    QPushButton *addImage = addImageButton(*window);
    ASSERT_NE(addImage, nullptr);
    {
        ScriptedPromptsGuard prompts;
        prompts.expectOpenFile(path);
        addImage->click();
    }
    EXPECT_EQ(window->GetImages().size(), 1);
    EXPECT_EQ(shown(), typed) << "after Add image...";
    // Keeping the text is not enough: if the window forgot that it was modified, it could close
    // without asking and the typed values would be lost. The title's " *" shows the same state to
    // the user.
    EXPECT_TRUE(window->IsModified());
    EXPECT_TRUE(window->windowTitle().endsWith(QLatin1String(" *"))) << window->windowTitle().toStdString();

    ASSERT_TRUE(database->SaveImage(casedbtest::patternImage(32, 24), 0));
    EXPECT_EQ(window->GetImages().size(), 2);
    EXPECT_EQ(shown(), typed) << "after the frame saved an image into the case";
    EXPECT_TRUE(window->IsModified());

    ASSERT_TRUE(window->Save());
    CCaseRecord record;
    ASSERT_TRUE(m_db->GetCase(key, record));
    EXPECT_EQ(record.caseFields.Find(QStringLiteral("Name"))->GetValueText(), typed[0]);
    EXPECT_EQ(record.caseFields.Find(QStringLiteral("Description"))->GetValueText(), typed[1]);
    // The window opened the case before it had images. Saving its fields must not bring back that
    // earlier state, so the count has to be 2, one from the button and one from the frame.
    EXPECT_EQ(record.imageCount, 2);
    EXPECT_FALSE(window->IsModified());
}

TEST_P(DatabaseUITest, ImagesGoIntoTheOneOpenCaseAndOpenInTheFrame)
{
    auto database = logOnSilently();
    CImageInfo image = casedbtest::patternImage(32, 24);
    {
        // With no case open there is no place for the image, so the save is refused with a message
        // before anything else is tried.
        ScriptedPromptsGuard prompts;
        prompts.expectMessage(QStringLiteral("exactly one"));
        EXPECT_FALSE(database->SaveImage(image, 0));
    }
    const int first = addCase(*m_db, QStringLiteral("One"));
    ASSERT_TRUE(database->OpenCase(first, nullptr, false));
    ASSERT_TRUE(database->SaveImage(image, 0));
    ASSERT_TRUE(database->SaveImage(image, 0)) << "a second save is a second image";
    CCaseWnd *window = database->GetCaseWindow(first);
    ASSERT_EQ(window->GetImages().size(), 2);
    // The same picture saved twice gets two identities. They must differ, because ShowImage finds
    // an image by its identity.
    EXPECT_NE(window->GetImages()[0].identity, window->GetImages()[1].identity);
    // The index counts from 0, so 1 is the second image. With two images, index 2 is past the end
    // and gives 0 instead of a key.
    const int key = database->GetImageKeyOfOpenCase(1);
    EXPECT_EQ(key, window->GetImages()[1].imageKey);
    EXPECT_EQ(database->GetImageKeyOfOpenCase(2), 0);
    ASSERT_TRUE(database->ShowImage(first, window->GetImages()[1].identity));
    // The frame is sent the image's key, although ShowImage was called with its identity.
    EXPECT_EQ(m_frame.received.last(), QStringLiteral("ClickedImage %1").arg(key));

    const int second = addCase(*m_db, QStringLiteral("Two"));
    ASSERT_TRUE(database->OpenCase(second, nullptr, false));
    auto measure = casedbtest::distance(image, {0, 0}, {10, 10}, QStringLiteral("with the image"));
    // A second open case makes the target as unclear as none did at the start, so the save is
    // refused again.
    EXPECT_FALSE(database->SaveImageInCase(image, {measure.get()})) << "two cases open";
}

TEST_P(DatabaseUITest, WhenOnlyTheMeasurementsFailTheUserLearnsTheImageWasSaved)
{
    auto database = logOnSilently();
    const int filing = addCase(*m_db, QStringLiteral("Filing"));
    // A measurement made on an image of a locked case stops the measurements from being stored.
    const int locked = addCase(*m_db, QStringLiteral("Locked"));
    CImageInfo other = casedbtest::patternImage(10, 10);
    int otherKey = -1;
    // The image must be stored before the case is locked; afterwards the lock would stop this
    // preparation too.
    ASSERT_TRUE(m_db->StoreImage(locked, other, QStringLiteral("other"), otherKey));
    CCaseRecord record;
    ASSERT_TRUE(m_db->GetCase(locked, record));
    record.locked = true;
    ASSERT_TRUE(m_db->UpdateCase(record));

    ASSERT_TRUE(database->OpenCase(filing, nullptr, false));
    CImageInfo image = casedbtest::patternImage(32, 24);
    // One measurement belongs to the image being saved and could be stored; the other belongs to
    // the locked case. Handing them over together shows what happens to the good one when its
    // neighbour is refused.
    auto own = casedbtest::distance(image, {0, 0}, {10, 10}, QStringLiteral("own"));
    auto foreign = casedbtest::distance(other, {0, 0}, {5, 5}, QStringLiteral("on the locked case"));
    {
        ScriptedPromptsGuard prompts;
        prompts.expectMessage(QStringLiteral("The image was saved in the case, but its measurements were not."));
        // The call returns the code of the failed measurements although the image is already
        // stored. The message has to say so, or the user would save the image a second time.
        EXPECT_EQ(database->SaveImageInCase(image, {own.get(), foreign.get()}).GetCode(), casedb::kCodeLocked);
    }
    QList<CDatabaseImageInfo> images;
    ASSERT_TRUE(m_db->GetCaseImages(filing, images));
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images.first().identity, image.GetImageID());
    // A key below 0 means not stored. The operator's own measurement keeps such a key, so the
    // measurements are stored together or not at all.
    EXPECT_LT(own->m_nDatabaseKey, 0);
    EXPECT_EQ(database->GetCaseWindow(filing)->GetImages().size(), 1) << "the case window shows the stored image";
}

TEST_P(DatabaseUITest, ABusyDatabaseIsReportedInWordsAndTheNextTryStores)
{
    auto database = logOnSilently();
    const int key = addCase(*m_db, QStringLiteral("Held"));
    ASSERT_TRUE(database->OpenCase(key, nullptr, false));
    // A short wait limit makes the blocked save give up soon instead of waiting as long as the
    // other change lasts.
    ASSERT_TRUE(database->GetDatabase()->SetWaitLimit(200));
    // Another workstation holds the case in a change that does not end.
    QSqlQuery hold(m_db->sqlDatabase());
    // PostgreSQL locks single rows, so the case's own row is held. SQLite has one write lock for
    // the whole database, which BEGIN IMMEDIATE takes at once without changing anything.
    if (isPostgres()) {
        ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN")));
        ASSERT_TRUE(hold.exec(QStringLiteral("SELECT case_key FROM cases WHERE case_key = %1 FOR UPDATE").arg(key)));
    } else {
        ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));
    }
    CImageInfo image = casedbtest::patternImage(32, 24);
    {
        ScriptedPromptsGuard prompts;
        prompts.expectMessage(QStringLiteral("The case database is busy; try again."));
        EXPECT_EQ(database->SaveImageInCase(image, {}).GetCode(), casedb::kCodeBusy);
        ASSERT_EQ(prompts.seen().size(), 1);
        const QString shown = prompts.seen().first().text;
        // Words from the drivers' own messages, such as SQLite's "database is locked" or
        // PostgreSQL's "canceling statement due to lock timeout". The comparison ignores case, and
        // none may reach the user.
        for (const char *driverText : {"locked", "Unable", "timeout", "lock_timeout", "canceling"})
            EXPECT_FALSE(shown.contains(QLatin1String(driverText), Qt::CaseInsensitive)) << shown.toStdString();
    }
    // The hold must end before the second try. One image in the window afterwards shows that the
    // refused try left nothing behind.
    ASSERT_TRUE(hold.exec(QStringLiteral("ROLLBACK")));
    ASSERT_TRUE(database->SaveImageInCase(image, {}));
    EXPECT_EQ(database->GetCaseWindow(key)->GetImages().size(), 1);
}

TEST_P(DatabaseUITest, ExportPermissionAndMeasurementFailuresAreShownByTheLibrary)
{
    CImageInfo image = casedbtest::patternImage(16, 16);
    const int key = addCase(*m_db, QStringLiteral("Secret"), false, true);
    int imageKey = -1;
    // The image is stored through the fixture's session, so the case and image exist before the
    // viewer, who has fewer rights, logs on.
    ASSERT_TRUE(m_db->StoreImage(key, image, QStringLiteral("x"), imageKey));
    addUser(QStringLiteral("vera"), QStringLiteral("Viewer"));
    auto viewer = logOnSilently(QStringLiteral("vera"), QStringLiteral("secret"));
    {
        ScriptedPromptsGuard prompts;
        prompts.expectMessage(QStringLiteral("may not")).withIcon(platform::Prompts::Icon::Warning);
        // The result 0 means the export is refused, and the library has already told the user why,
        // so a caller need not show a message of its own.
        EXPECT_EQ(viewer->CheckExportPermission({image.GetImageID()}, QStringLiteral("clipboard")), 0);
    }
    auto measure = casedbtest::distance(image, {0, 0}, {3, 4}, QStringLiteral("viewer"));
    {
        ScriptedPromptsGuard prompts;
        prompts.expectMessage(QStringLiteral("not stored"));
        // The result is not looked at here. The user learns of the failure from the message, and
        // the program can tell by the measurement's key, which stays below 0.
        viewer->StoreMeasurement(*measure);
    }
    EXPECT_LT(measure->m_nDatabaseKey, 0);
    // Without a log-on there are no rights to ask about, so the same image that the viewer may not
    // export is let through with 1.
    CDatabaseUI loggedOff;
    EXPECT_EQ(loggedOff.CheckExportPermission({image.GetImageID()}, QStringLiteral("clipboard")), 1);
}

TEST_P(DatabaseUITest, SearchesOpenOneCaseListSeveralAndReportNone)
{
    const int a = addCase(*m_db, QStringLiteral("Alpha"));
    const int b = addCase(*m_db, QStringLiteral("Alpine"));
    auto database = logOnSilently();
    QList<CCaseRecord> found;
    {
        // Finding nothing is not an error: RunSearch returns success and tells the user, quoting
        // the title given as its last argument.
        ScriptedPromptsGuard prompts;
        prompts.expectMessage(QStringLiteral("No case matched the search 'Nothing'"));
        ASSERT_TRUE(database->RunSearch({CSearchCriteria(QStringLiteral("Name"), QStringLiteral("zzz"), CriteriaTextPart)}, found,
                                        nullptr, QStringLiteral("Nothing")));
    }
    // Matching the whole text finds "Alpha" without regard to case but not "Alpine". A single hit
    // is opened straight away, with no list to choose from.
    ASSERT_TRUE(database->RunSearch({CSearchCriteria(QStringLiteral("Name"), QStringLiteral("alpha"), CriteriaTextWhole)}, found,
                                    nullptr, {}));
    EXPECT_EQ(database->GetOpenCases(), QList<int>{a});
    {
        ScriptedPromptsGuard prompts;
        // "alp" is part of both names, so the result list comes up. The selection is cleared first
        // so that just one row is chosen whatever the dialog had selected.
        prompts.expectDialog(QStringLiteral("SearchResultDlg"), QDialog::Accepted, [](QDialog &dialog) {
            auto *table = static_cast<CSearchResultDlg &>(dialog).GetTable();
            ASSERT_EQ(table->rowCount(), 2);
            table->clearSelection();
            table->selectRow(0); // the newest: Alpine
        });
        ASSERT_TRUE(database->RunSearch({CSearchCriteria(QStringLiteral("Name"), QStringLiteral("alp"), CriteriaTextPart)}, found,
                                        nullptr, QStringLiteral("Alp")));
    }
    // Case a is still open from the search before; the chosen case b is added behind it and does
    // not replace it.
    EXPECT_EQ(database->GetOpenCases(), (QList<int>{a, b}));
}

TEST_P(DatabaseUITest, TheLogOnDialogMakesTheFirstAdministratorOfTheLocalDatabase)
{
    std::unique_ptr<CDatabaseUI> database;
    ScriptedPromptsGuard prompts;
    // Makes the function that fills in one showing of the dialog. Only the confirmation differs
    // between showings, and the pointer to it stays valid because string literals last as long as
    // the program.
    auto fill = [](const char *confirm) {
        return [confirm](QDialog &dialog) {
            child<QComboBox>(dialog, "Database")->setCurrentText(QStringLiteral("Local"));
            child<QLineEdit>(dialog, "User")->setText(QStringLiteral("boss"));
            child<QLineEdit>(dialog, "Password")->setText(QStringLiteral("first password"));
            child<QLineEdit>(dialog, "ConfirmPassword")->setText(QString::fromLatin1(confirm));
        };
    };
    // The first answer leaves the confirmation empty, which does not make an administrator, so the
    // dialog is shown once more. The second answer repeats the password and the log-on goes
    // through.
    prompts.expectDialog(QStringLiteral("LogonDlg"), QDialog::Accepted, fill(""));
    prompts.expectDialog(QStringLiteral("LogonDlg"), QDialog::Accepted, fill("first password"));
    const CRetCode result =
        CDatabaseManager::CreateDatabaseUIAndOpenDatabase(nullptr, m_frame.handle(), {}, {}, {}, {}, {}, database);
    ASSERT_TRUE(result) << result.GetMessage().toStdString();
    ASSERT_TRUE(database->IsLoggedOn());
    EXPECT_EQ(database->GetDatabaseName(), QStringLiteral("Local"));
    EXPECT_TRUE(database->GrantsFullAdministration());
    // SetUp saved only the connection called Test, so finding Local in the file shows that the
    // log-on itself added it.
    CDatabaseConnectionsArray connections;
    connections.Load();
    EXPECT_NE(connections.Find(QStringLiteral("Local")), nullptr) << "the next start offers the log-on";
}

TEST_P(DatabaseUITest, AWrongPasswordIsReportedAndMayBeTriedAgain)
{
    std::unique_ptr<CDatabaseUI> database;
    ScriptedPromptsGuard prompts;
    prompts.expectDialog(QStringLiteral("LogonDlg"), QDialog::Accepted, [](QDialog &dialog) {
        // The database name handed to the call is already selected in the dialog. The user name is
        // handed over too, so the script has to fill in only the password.
        EXPECT_EQ(child<QComboBox>(dialog, "Database")->currentText(), QStringLiteral("Test"));
        child<QLineEdit>(dialog, "Password")->setText(QStringLiteral("nope"));
    });
    const CRetCode result = CDatabaseManager::CreateDatabaseUIAndOpenDatabase(nullptr, m_frame.handle(), QStringLiteral("Test"),
                                                                              QStringLiteral("admin"), {}, {}, {}, database);
    EXPECT_EQ(result.GetCode(), casedb::kCodeLoginFailed);
    // Opening returned the code without showing it; the message comes from
    // HandleOpenDatabaseError. Answering Yes makes that return true, which tells the caller to try
    // again.
    prompts.expectMessage(QStringLiteral("Wrong user name or password"), platform::Prompts::Button::Yes);
    EXPECT_TRUE(CDatabaseManager::HandleOpenDatabaseError(nullptr, result));
    // A log-on the user cancelled gives false, so the caller does not offer another try.
    EXPECT_FALSE(CDatabaseManager::HandleOpenDatabaseError(nullptr, CRetCode::Failure({}, casedb::kCodeCancelled)));
}

TEST_P(DatabaseUITest, AdministrationDialogsChangeUsersRolesAndForms)
{
    auto database = logOnSilently();
    CUsersDlg users(*database->GetDatabase());
    ASSERT_TRUE(users.AddUser(QStringLiteral("new.user"), QStringLiteral("pw")));
    // No user is named in this call: the role goes to the one just added, as the log-on below
    // shows. Department and role are given together.
    ASSERT_TRUE(users.SetRole(QStringLiteral("Laboratory"), QStringLiteral("Operator")));
    EXPECT_TRUE(users.IsChanged());
    // The new user logs on in a separate session, so the check covers what the dialog stored and
    // not what it shows. The right to write comes with the Operator role.
    auto session = openSession();
    ASSERT_TRUE(session->Logon(QStringLiteral("new.user"), QStringLiteral("pw")));
    EXPECT_TRUE(session->HasRight(casedb::RightWrite));
    {
        ScriptedPromptsGuard prompts;
        prompts.expectMessage(QStringLiteral("exists already"));
        // User names are compared without regard to case, so NEW.USER is taken already.
        EXPECT_FALSE(users.AddUser(QStringLiteral("NEW.USER"), QStringLiteral("pw")));
    }

    CRolesDlg roles(*database->GetDatabase());
    // Rights are bits joined with OR, so one value gives the role both reading and confidential
    // cases.
    ASSERT_TRUE(roles.AddRole(QStringLiteral("Auditor"), casedb::RightRead | casedb::RightConfidential));
    EXPECT_GT(roleId(QStringLiteral("Auditor")), 0);

    CFormDesignDlg forms(*database->GetDatabase(), false);
    ASSERT_TRUE(forms.AddField(QStringLiteral("Etchant"), FieldChoice));
    // One choice stands on each line. The line break at the end must not make an empty third
    // choice, so two are expected.
    forms.Choices()->setPlainText(QStringLiteral("Nital\nPicral\n"));
    ASSERT_TRUE(forms.SaveField());
    CControlList fields;
    ASSERT_TRUE(m_db->GetFormFields(caseFormId(), fields));
    ASSERT_NE(fields.Find(QStringLiteral("Etchant")), nullptr);
    ASSERT_EQ(fields.Find(QStringLiteral("Etchant"))->GetOptions().size(), 2);
    const int nital = fields.Find(QStringLiteral("Etchant"))->GetOptions()[0].id;
    // Renaming keeps a choice's id when its text stays, so stored values still point at it.
    forms.Choices()->setPlainText(QStringLiteral("Nital\nPicral\nGlyceregia"));
    ASSERT_TRUE(forms.SaveField());
    ASSERT_TRUE(m_db->GetFormFields(caseFormId(), fields));
    EXPECT_EQ(fields.Find(QStringLiteral("Etchant"))->GetOptions()[0].id, nital);
    {
        ScriptedPromptsGuard prompts;
        // A form field may not carry the name of one of the case's own properties, such as
        // CaseKey.
        prompts.expectMessage(QStringLiteral("case property"));
        EXPECT_FALSE(forms.AddField(QStringLiteral("CaseKey"), FieldNumber));
    }
}

TEST_P(DatabaseUITest, PasswordDialogStaysOpenUntilTheConfirmationMatches)
{
    auto database = logOnSilently();
    ScriptedPromptsGuard prompts;
    // The script captures the guard because the dialog raises a message of its own while the
    // script is still running.
    prompts.expectDialog(QStringLiteral("ChangePasswordDlg"), QDialog::Accepted, [&prompts](QDialog &dialog) {
        child<QLineEdit>(dialog, "OldPassword")->setText(QString::fromLatin1(kAdminPassword));
        child<QLineEdit>(dialog, "NewPassword")->setText(QStringLiteral("new one"));
        child<QLineEdit>(dialog, "ConfirmPassword")->setText(QStringLiteral("new 0ne"));
        // The confirmation has a zero in place of the "o", so accept() must complain and leave the
        // dialog open. The message is set up just before accept() raises it.
        prompts.expectMessage(QStringLiteral("differ"));
        dialog.accept();
        EXPECT_TRUE(dialog.isVisible());
        // With the confirmation corrected the script ends, and the answer Accepted given above
        // closes the dialog in the ordinary way.
        child<QLineEdit>(dialog, "ConfirmPassword")->setText(QStringLiteral("new one"));
    });
    EXPECT_EQ(database->ChangePasswordDialog(nullptr), 1);
    auto session = openSession();
    // A fresh session proves that the new password was stored; the one already logged on would not
    // ask for it again.
    EXPECT_TRUE(session->Logon(QStringLiteral("admin"), QStringLiteral("new one")));
}

TEST_P(DatabaseUITest, TheHistoryShowsOnlyTheChosenCases)
{
    const int a = addCase(*m_db, QStringLiteral("A"));
    const int b = addCase(*m_db, QStringLiteral("B"));
    CCaseRecord record;
    ASSERT_TRUE(m_db->GetCase(b, record));
    // The record is written back as it was read. The history still gets a "case changed" entry, so
    // it records the update and not a difference in values.
    ASSERT_TRUE(m_db->UpdateCase(record));
    CAuditDlg dialog(*m_db);
    dialog.SetSearchCaseOnly({b});
    ASSERT_EQ(dialog.GetRowCount(), 2);
    // The newest entry comes first, so the change stands above the creation. Column 3 holds what
    // was done and column 1 who did it.
    EXPECT_EQ(dialog.GetCellText(0, 3), QStringLiteral("case changed"));
    EXPECT_EQ(dialog.GetCellText(1, 3), QStringLiteral("case created"));
    EXPECT_EQ(dialog.GetCellText(0, 1), QStringLiteral("admin"));
    dialog.SetSearchCaseOnly({a, b});
    // Case a adds only its creation to the two entries of b, which makes three.
    EXPECT_EQ(dialog.GetRowCount(), 3);
}

// Creates the runs of these tests for the drivers; a parameterised test without such a line would
// not run.
CASEDB_DRIVERS(DatabaseUITest);

} // namespace
