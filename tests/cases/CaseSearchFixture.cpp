/*
 * Gives each test its own small laboratory database, on SQLite or PostgreSQL as the test parameter
 * says. One short session creates the database with its administrator and a department; a second,
 * kept in m_ui and reached through db(), adds the rest. The order matters, because ids gained in
 * one step feed the next: departments and forms, then projects, cases and their images. The
 * creation times are written last by plain SQL, and teardown closes the session before it drops a
 * PostgreSQL database.
 */
#include "CaseSearchFixture.h"

#include "TestEnvironment.h"
#include "libs/imaging/ImageInfo.h"

#include <QDateTime>
#include <QSqlQuery>

// GoogleTest appends this text to the test's name, so it may hold only letters, digits and
// underscores. A parameter other than QPSQL is reported as SQLite, matching the else branch in
// SetUp.
std::string CaseSearchFixture::driverName(const ::testing::TestParamInfo<QString> &info)
{
    return info.param == QLatin1String("QPSQL") ? "PostgreSQL" : "SQLite";
}

void CaseSearchFixture::SetUp()
{
    m_connection.m_strName = QStringLiteral("Lab database");
    if (GetParam() == QLatin1String("QPSQL")) {
        // The skip returns from SetUp while m_pgDatabase is still empty, so TearDown then has no
        // database to drop.
        if (!pgtestserver::fromEnvironment(m_server))
            GTEST_SKIP() << "LUMAXIS_TEST_PGSQL is not set: scripts/test starts a PostgreSQL server and sets it";
        QString error;
        m_pgDatabase = pgtestserver::createDatabase(m_server, &error);
        ASSERT_FALSE(m_pgDatabase.isEmpty()) << error.toStdString();
        m_connection.m_strDriver = QString::fromLatin1(CDatabaseConnection::PostgreSQL);
        m_connection.m_strHost = m_server.host;
        m_connection.m_nPort = m_server.port;
        m_connection.m_strUser = m_server.user;
        m_connection.m_strDatabase = m_pgDatabase;
    } else {
        m_connection.m_strDriver = QString::fromLatin1(CDatabaseConnection::SQLite);
        m_connection.m_strFile = testenv::scratchDir() + QStringLiteral("/lab.sqlite");
    }
    {
        // The block ends this session before openUI starts the one the tests use.
        CFennixDatabase setup;
        ASSERT_TRUE(setup.Open(m_connection, {}, CFennixDatabase::OpenMode::CreateIfEmpty));
        ASSERT_TRUE(setup.CreateFirstAdministrator(QStringLiteral("admin"), QString::fromLatin1(kPassword), QStringLiteral("Ada"),
                                                   QStringLiteral("Admin")));
        ASSERT_TRUE(setup.Logon(QStringLiteral("admin"), QString::fromLatin1(kPassword)));
        CDepartment metallurgy{-1, QStringLiteral("Metallurgy")};
        ASSERT_TRUE(setup.AddDepartment(metallurgy));
    }
    m_ui = openUI();
    ASSERT_TRUE(m_ui && m_ui->IsLoggedOn());
    CFennixDatabase &d = db();
    QList<CDepartment> departments;
    ASSERT_TRUE(d.GetDepartments(departments));
    // Every department not called "Laboratory" lands in m_metallurgy, so this holds for two
    // departments only; a third would overwrite the id.
    for (const CDepartment &department : std::as_const(departments))
        (department.name == QLatin1String("Laboratory") ? m_laboratory : m_metallurgy) = department.id;

    QList<CFormProperties> forms;
    ASSERT_TRUE(d.GetForms(forms));
    // Read before "Hardness test" is added below, so the list holds only what the new database
    // came with.
    m_caseForm = forms.first().id;
    CControl hardness(-1, QStringLiteral("Hardness"), FieldNumber);
    ASSERT_TRUE(d.AddFormField(m_caseForm, hardness));
    CControl received(-1, QStringLiteral("Received"), FieldDate);
    ASSERT_TRUE(d.AddFormField(m_caseForm, received));
    CControl grade(-1, QStringLiteral("Grade"), FieldChoice);
    grade.SetOptions({{-1, QStringLiteral("A")}, {-1, QStringLiteral("B")}});
    ASSERT_TRUE(d.AddFormField(m_caseForm, grade));
    // The options were built with id -1, so their ids are collected only after AddFormField has
    // stored the field.
    for (const CControlOption &option : grade.GetOptions())
        m_grades.insert(option.text, option.id);
    CControl internal(-1, QStringLiteral("Internal note"), FieldText);
    internal.SetDisplayFlags(true, false);
    ASSERT_TRUE(d.AddFormField(m_caseForm, internal));
    // Each form belongs to one department, so choosing Metallurgy in the pane offers "Hardness
    // test" but not this form.
    ASSERT_TRUE(d.SetFormDepartments(m_caseForm, {m_laboratory}));

    CFormProperties hardnessForm{-1, QStringLiteral("Hardness test")};
    ASSERT_TRUE(d.AddForm(hardnessForm));
    m_hardnessForm = hardnessForm.id;
    CControl sample(-1, QStringLiteral("Sample"), FieldText);
    sample.SetTitleMarks(true, false);
    ASSERT_TRUE(d.AddFormField(m_hardnessForm, sample));
    CControl load(-1, QStringLiteral("Load"), FieldNumber);
    ASSERT_TRUE(d.AddFormField(m_hardnessForm, load));
    // Same name and type as the field on the other form: the search grid shows the two as one, and
    // one value searches both.
    CControl hardness2(-1, QStringLiteral("Hardness"), FieldNumber);
    ASSERT_TRUE(d.AddFormField(m_hardnessForm, hardness2));
    ASSERT_TRUE(d.SetFormDepartments(m_hardnessForm, {m_metallurgy}));

    CControl projectName;
    projectName.SetName(QStringLiteral("Name"));
    projectName.SetValueText(QStringLiteral("Alpha"));
    ASSERT_TRUE(d.CreateProject(m_laboratory, {projectName}, m_alpha));
    projectName.SetValueText(QStringLiteral("Beta"));
    ASSERT_TRUE(d.CreateProject(m_metallurgy, {projectName}, m_beta));

    m_steel43 = addCase(QStringLiteral("Name"), QStringLiteral("Steel 43"), m_laboratory, m_alpha, m_caseForm,
                        QStringLiteral("180"), QStringLiteral("2023-12-31 12:00"), -1, false, QStringLiteral("B"));
    // A project of -1 puts the case directly under its department. Lower priority numbers are more
    // urgent: the ">= Normal" search finds this 3 and Steel 42's 1, ">= High" only the 1.
    m_brass = addCase(QStringLiteral("Name"), QStringLiteral("Brass"), m_laboratory, -1, m_caseForm, QStringLiteral("95"),
                      QStringLiteral("2024-02-28 12:00"), 3);
    m_steel42 = addCase(QStringLiteral("Name"), QStringLiteral("Steel 42"), m_laboratory, m_alpha, m_caseForm,
                        QStringLiteral("210"), QStringLiteral("2024-02-29 12:00"), 1, false, QStringLiteral("A"));
    m_sample7 = addCase(QStringLiteral("Sample"), QStringLiteral("Sample 7"), m_metallurgy, m_beta, m_hardnessForm,
                        QStringLiteral("300"), QStringLiteral("2024-12-31 23:30"));
    m_sample8 = addCase(QStringLiteral("Sample"), QStringLiteral("Sample 8"), m_metallurgy, m_beta, m_hardnessForm,
                        QStringLiteral("250"), QStringLiteral("2025-01-01 00:30"));

    // Colours are written blue, green, red from the high byte down, so 0x0000FF is red.
    m_images.insert(QStringLiteral("red 42"), storeImage(m_steel42, 0x0000FF, QStringLiteral("red")));
    m_images.insert(QStringLiteral("blue 42"), storeImage(m_steel42, 0xFF0000, QStringLiteral("blue")));
    m_images.insert(QStringLiteral("green 42"), storeImage(m_steel42, 0x00FF00, QStringLiteral("green")));
    ASSERT_TRUE(d.SetImageWithheld(m_images.value(QStringLiteral("green 42")), true));
    m_images.insert(QStringLiteral("red 7"), storeImage(m_sample7, 0x0000FF, QStringLiteral("red")));

    // Locked last: a locked case takes no images.
    CCaseRecord record;
    // The whole record is read first, so that the update changes the lock and keeps the other
    // values.
    ASSERT_TRUE(d.GetCase(m_steel43, record));
    record.locked = true;
    ASSERT_TRUE(d.UpdateCase(record));

    // The cases' times as the fixture says, so that searches by date and the newest-first order are known.
    const std::pair<int, const char *> times[] = {{m_steel43, "2023-12-31 12:00"}, {m_brass, "2024-02-28 12:00"},
                                                  {m_steel42, "2024-02-29 12:00"}, {m_sample7, "2024-12-31 23:30"},
                                                  {m_sample8, "2025-01-01 00:30"}};
    for (const auto &[key, local] : times) {
        // Text without a zone is read as local time, so the calendar days hold in whatever zone
        // the tests run. Samples 7 and 8 are one hour apart yet fall in different years.
        const qint64 at = QDateTime::fromString(QString::fromLatin1(local), QStringLiteral("yyyy-MM-dd HH:mm")).toSecsSinceEpoch();
        QSqlQuery update(d.sqlDatabase());
        update.prepare(QStringLiteral("UPDATE cases SET created_at = ?, changed_at = ? WHERE case_key = ?"));
        update.addBindValue(at);
        // Changed one hour after creation: Sample 7, made at 23:30, counts as changed at 00:30 on
        // New Year's Day.
        update.addBindValue(at + 3600);
        update.addBindValue(key);
        ASSERT_TRUE(update.exec());
    }
}

void CaseSearchFixture::TearDown()
{
    // The session must go first, since PostgreSQL refuses to drop a database that still has
    // connections.
    m_ui.reset();
    if (!m_pgDatabase.isEmpty())
        pgtestserver::dropDatabase(m_server, m_pgDatabase);
}

std::unique_ptr<CDatabaseUI> CaseSearchFixture::openUI() const
{
    auto session = std::make_unique<CFennixDatabase>();
    // ASSERT macros need a void function, so a failure here is only recorded and an object is
    // still returned; SetUp therefore checks IsLoggedOn itself.
    EXPECT_TRUE(session->Open(m_connection));
    EXPECT_TRUE(session->Logon(QStringLiteral("admin"), QString::fromLatin1(kPassword)));
    return std::make_unique<CDatabaseUI>(std::move(session), platform::WindowHandle(), nullptr);
}

int CaseSearchFixture::addCase(const QString &nameField, const QString &name, int departmentId, int projectId, int formId,
                               const QString &hardness, const QString &, int priority, bool locked, const QString &grade)
{
    CCaseRecord draft;
    // A case in a project is given no department of its own. Steel 42 passes Laboratory and Alpha
    // but is drafted with -1 and Alpha; Brass, without a project, keeps Laboratory.
    draft.departmentId = projectId >= 0 ? -1 : departmentId;
    draft.projectId = projectId;
    draft.formId = formId;
    draft.priorityId = priority;
    draft.locked = locked;
    CControl field;
    field.SetName(nameField);
    field.SetValueText(name);
    // The list takes a copy, so the same control can be refilled for the next field.
    draft.caseFields << field;
    field.SetName(QStringLiteral("Hardness"));
    field.SetValueText(hardness);
    draft.caseFields << field;
    // No grade means no such field in the draft, as the "Hardness test" form has none.
    if (!grade.isEmpty()) {
        field.SetName(QStringLiteral("Grade"));
        field.SetValueText(grade);
        draft.caseFields << field;
    }
    int key = -1;
    const CRetCode created = db().CreateCase(draft, key);
    EXPECT_TRUE(created) << name.toStdString() << ": " << created.GetMessage().toStdString();
    return key;
}

// Stores a plain 64 by 48 picture in one colour and returns its key, which SetUp keeps under a
// name that includes the case number, as "red" is used for two cases.
int CaseSearchFixture::storeImage(int caseKey, unsigned bgr, const QString &name)
{
    CImageInfo image;
    image.InitImage(64, 48, bgr);
    image.CreateUniqueImageID();
    int key = -1;
    const CRetCode stored = db().StoreImage(caseKey, image, name, key);
    EXPECT_TRUE(stored) << stored.GetMessage().toStdString();
    return key;
}
