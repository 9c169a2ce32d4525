/*
 * Checks which cases SearchCases finds for given criteria, and how CreateCase stores the values
 * those criteria look at. SetUp extends the seeded form and creates three cases, and each test
 * then works on that fresh data through the administrator's session m_db. Cases mostly go in
 * through add(), and names() reduces the records found to case names so that expected lists stay
 * short. Hits are expected newest first, so the order in which cases are created is part of the
 * test data.
 */
#include "CaseDbFixture.h"

#include <QDate>
#include <QSqlQuery>

namespace {

// The seeded case form with fields of every kind, and three cases:
//   name        heat    hardness  received    approved  test
//   Steel 42    H-100   210       2024-03-15  yes       Hardness
//   steel 43    H-101   180.5     2024-03-16  no        Microstructure
//   Brass       X_1%    95        2024-01-31
class CaseSearchTest : public CaseDbTest
{
protected:
    void SetUp() override
    {
        CaseDbTest::SetUp();
        // The base SetUp can skip the test or fail fatally, and either way only that function
        // returns. Without this check the lines below would use a database that may not be there.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_form = caseFormId();
        // The order of these calls is the order in which RecordsCarryTheirFieldsInFormOrder
        // expects the fields, after the form's own Name and Description.
        addField(QStringLiteral("Heat number"), FieldText);
        addField(QStringLiteral("Hardness"), FieldNumber);
        addField(QStringLiteral("Received"), FieldDate);
        addField(QStringLiteral("Approved"), FieldYesNo);
        // The options start with id -1 and have their database ids after AddFormField, so the
        // control is kept in a variable and its options are read back. Searching a choice with
        // CriteriaEqual takes such an id as text.
        CControl test(-1, QStringLiteral("Test"), FieldChoice);
        test.SetOptions({{-1, QStringLiteral("Microstructure")}, {-1, QStringLiteral("Hardness")}, {-1, QStringLiteral("Grain size")}});
        ASSERT_TRUE(m_db->AddFormField(m_form, test));
        for (const CControlOption &option : test.GetOptions())
            m_options.insert(option.text, option.id);

        // Created from oldest to newest, so a search that finds all three gives Brass, steel 43,
        // Steel 42. The capital S in one name and the small s in the other show whether a match
        // respects case.
        m_steel42 = add({{"Name", "Steel 42"}, {"Heat number", "H-100"}, {"Hardness", "210"}, {"Received", "2024-03-15"},
                         {"Approved", "yes"}, {"Test", "Hardness"}});
        m_steel43 = add({{"Name", "steel 43"}, {"Heat number", "H-101"}, {"Hardness", "180.5"}, {"Received", "2024-03-16"},
                         {"Approved", "0"}, {"Test", "Microstructure"}});
        // Brass has no value for Approved and Test. A search for Approved "No" must therefore find
        // steel 43 alone: a missing answer does not count as no.
        m_brass = add({{"Name", "Brass"}, {"Heat number", "X_1%"}, {"Hardness", "95"}, {"Received", "2024-01-31"}});
    }

    void addField(const QString &name, int type)
    {
        CControl field(-1, name, type);
        ASSERT_TRUE(m_db->AddFormField(m_form, field));
    }

    // Creates a case from pairs of field name and value and returns its key. The fields carry no
    // id, so the database finds them by name and reads the text by the field's type. No form is
    // set, and the case gets the seeded one.
    int add(std::initializer_list<std::pair<const char *, const char *>> values)
    {
        CCaseRecord draft;
        for (const auto &[name, value] : values) {
            CControl field;
            field.SetName(QString::fromUtf8(name));
            field.SetValueText(QString::fromUtf8(value));
            draft.caseFields.append(field);
        }
        int key = -1;
        const CRetCode created = m_db->CreateCase(draft, key);
        EXPECT_TRUE(created) << created.GetMessage().toStdString();
        return key;
    }

    // The case names a search finds, newest first.
    QStringList names(const CSearchCriteriaList &criteria, CRetCode *result = nullptr)
    {
        QList<CCaseRecord> records;
        const CRetCode found = m_db->SearchCases(criteria, {}, records);
        if (result)
            *result = found;
        QStringList list;
        // A record without a Name field gives an empty string instead of being dropped, so the
        // length of the list is still the number of hits.
        for (const CCaseRecord &record : records)
            list << (record.caseFields.Find(QStringLiteral("Name")) ? record.caseFields.Find(QStringLiteral("Name"))->GetValueText()
                                                                    : QString());
        return list;
    }

    int m_form = -1;
    int m_steel42 = -1;
    int m_steel43 = -1;
    int m_brass = -1;
    QHash<QString, int> m_options;
};

TEST_P(CaseSearchTest, CriteriaFindTheCasesTheySay)
{
    struct Row
    {
        const char *field;
        QString value;
        int type;
        QStringList expected;
    };
    const QString s42 = QStringLiteral("Steel 42");
    const QString s43 = QStringLiteral("steel 43");
    const QString brass = QStringLiteral("Brass");
    const QList<Row> rows{
        {"Name", QStringLiteral("steel"), CriteriaTextPart, {s43, s42}},
        {"Name", QStringLiteral("STEEL 42"), CriteriaTextWhole, {s42}},
        {"Name", QStringLiteral("Steel"), CriteriaTextWhole, {}},
        {"Name", QStringLiteral("steel 43"), CriteriaEqual, {s43}},
        {"Name", QStringLiteral("Steel 43"), CriteriaEqual, {}},
        {"Name", QStringLiteral("st*42"), CriteriaTextPart, {s42}},
        {"Name", QStringLiteral("st??l"), CriteriaTextPart, {s43, s42}},
        {"Heat number", QStringLiteral("_"), CriteriaTextPart, {brass}},
        {"Heat number", QStringLiteral("%"), CriteriaTextPart, {brass}},
        {"Heat number", QStringLiteral("h-10"), CriteriaTextPart, {s43, s42}},
        {"Hardness", QStringLiteral("200"), CriteriaGreater, {s42}},
        {"Hardness", QStringLiteral("180.5"), CriteriaEqual, {s43}},
        {"Hardness", QStringLiteral("95"), CriteriaGreaterOrEqual, {brass, s43, s42}},
        {"Hardness", QStringLiteral("95"), CriteriaGreater, {s43, s42}},
        {"Hardness", QStringLiteral("180.5"), CriteriaLessOrEqual, {brass, s43}},
        {"Hardness", QStringLiteral("abc"), CriteriaEqual, {}},
        {"Received", QStringLiteral("2024-03-15"), CriteriaEqual, {s42}},
        {"Received", QStringLiteral("2024-03-15"), CriteriaDateAfter, {s43}},
        {"Received", QStringLiteral("2024-03-15"), CriteriaDateOnOrAfter, {s43, s42}},
        {"Received", QStringLiteral("2024-03-15"), CriteriaDateBefore, {brass}},
        {"Received", QStringLiteral("2024-03-15"), CriteriaDateOnOrBefore, {brass, s42}},
        {"Received", QStringLiteral("no date"), CriteriaDateOnOrBefore, {}},
        {"Approved", QStringLiteral("1"), CriteriaEqual, {s42}},
        {"Approved", QStringLiteral("No"), CriteriaTextPart, {s43}},
        {"Test", QString::number(m_options.value(QStringLiteral("Hardness"))), CriteriaEqual, {s42}},
        {"Test", QStringLiteral("microstructure"), CriteriaTextWhole, {s43}},
        {"CaseKey", QString::number(m_steel43), CriteriaEqual, {s43}},
        {"CaseKey", QString::number(m_steel43), CriteriaGreaterOrEqual, {brass, s43}},
        {"CreationDate", QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")), CriteriaDateOnOrAfter, {brass, s43, s42}},
        {"CreationDate", QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")), CriteriaDateAfter, {}},
        {"Locked", QStringLiteral("0"), CriteriaEqual, {brass, s43, s42}},
        {"Private", QStringLiteral("Yes"), CriteriaEqual, {}},
    };
    for (const Row &row : rows) {
        CRetCode result;
        EXPECT_EQ(names({CSearchCriteria(QString::fromUtf8(row.field), row.value, row.type)}, &result), row.expected)
            << row.field << " " << row.value.toStdString() << " type " << row.type;
        // The search must also succeed for "abc" and "no date". An unreadable value gives an empty
        // result and no error, unlike the unknown field names in FieldNamesAreLookedUpNotExecuted.
        EXPECT_TRUE(result) << result.GetMessage().toStdString();
    }
}

TEST_P(CaseSearchTest, CriteriaCombineWithAnd)
{
    // Each criterion alone finds two cases: "steel" finds Steel 42 and steel 43, and below 200
    // finds steel 43 with 180.5 and Brass with 95. Only steel 43 meets both.
    EXPECT_EQ(names({CSearchCriteria(QStringLiteral("Name"), QStringLiteral("steel"), CriteriaTextPart),
                     CSearchCriteria(QStringLiteral("Hardness"), QStringLiteral("200"), CriteriaLess)}),
              QStringList{QStringLiteral("steel 43")});
}

// Several criteria on one field ask for one value that meets them all; a field of that name in
// another case form is searched alike, each case by the field of its own form.
TEST_P(CaseSearchTest, CriteriaOnOneFieldMeetInItsValue)
{
    CFormProperties weld;
    weld.name = QStringLiteral("Weld");
    ASSERT_TRUE(m_db->AddForm(weld));
    CControl weldHardness(-1, QStringLiteral("Hardness"), FieldNumber);
    ASSERT_TRUE(m_db->AddFormField(weld.id, weldHardness));
    CControl weldName(-1, QStringLiteral("Name"), FieldText);
    ASSERT_TRUE(m_db->AddFormField(weld.id, weldName));
    for (const auto &[name, hardness] : {std::pair{"Weld 170", "170"}, std::pair{"Weld 250", "250"}}) {
        CCaseRecord draft;
        draft.formId = weld.id;
        CControl nameValue(weldName);
        nameValue.SetValueText(QString::fromUtf8(name));
        CControl hardnessValue(weldHardness);
        hardnessValue.SetValueText(QString::fromUtf8(hardness));
        draft.caseFields << nameValue << hardnessValue;
        int key = -1;
        ASSERT_TRUE(m_db->CreateCase(draft, key));
        // Reading the case back replaces the draft, so the next check sees the form the database
        // stored and not the one set above.
        ASSERT_TRUE(m_db->GetCase(key, draft));
        ASSERT_EQ(draft.formId, weld.id);
    }

    struct Row
    {
        QList<std::tuple<const char *, const char *, int>> criteria;
        QStringList expected; // newest first
    };
    // In the first row 150 to 200 takes in Weld 170 and steel 43 with 180.5. The second row
    // excludes its limits, so 180.5 and 250 drop out and 210 remains. In the third, Brass is below
    // 100 while Steel 42 and Weld 250 are above 200, but no single value is both, so nothing may
    // be found. The Received rows find no weld case, as that form has no such field.
    const QList<Row> rows{
        {{{"Hardness", "150", CriteriaGreaterOrEqual}, {"Hardness", "200", CriteriaLessOrEqual}}, {"Weld 170", "steel 43"}},
        {{{"Hardness", "180.5", CriteriaGreater}, {"Hardness", "250", CriteriaLess}}, {"Steel 42"}},
        {{{"Hardness", "100", CriteriaLess}, {"Hardness", "200", CriteriaGreater}}, {}},
        {{{"Hardness", "95", CriteriaGreaterOrEqual}, {"Hardness", "250", CriteriaLessOrEqual}, {"Name", "weld", CriteriaTextPart}},
         {"Weld 250", "Weld 170"}},
        {{{"Received", "2024-02-01", CriteriaDateOnOrAfter}, {"Received", "2024-03-15", CriteriaDateOnOrBefore}}, {"Steel 42"}},
        {{{"Received", "2024-01-31", CriteriaDateOnOrAfter}, {"Received", "2024-03-16", CriteriaDateBefore}, {"Approved", "yes", CriteriaEqual}},
         {"Steel 42"}},
        {{{"Heat number", "h-1", CriteriaTextPart}, {"Heat number", "H-101", CriteriaTextWhole}}, {"steel 43"}},
    };
    for (const Row &row : rows) {
        CSearchCriteriaList criteria;
        for (const auto &[field, value, type] : row.criteria)
            criteria << CSearchCriteria(QString::fromUtf8(field), QString::fromUtf8(value), type);
        CRetCode result;
        EXPECT_EQ(names(criteria, &result), row.expected) << std::get<0>(row.criteria.first()) << " " << std::get<1>(row.criteria.first());
        EXPECT_TRUE(result) << result.GetMessage().toStdString();
    }
}

TEST_P(CaseSearchTest, HostileTextsAreStoredAndMatchedLiterally)
{
    // Quotes and semicolons would break SQL that is joined from strings, and percent, underscore
    // and backslash have a meaning in LIKE patterns. The other texts bring a zero character, a
    // private use character, a length of 100003 characters and letters outside ASCII.
    const QStringList hostile{
        QStringLiteral("O'Brien; DROP TABLE cases; --"),
        QStringLiteral("100% _sure_ \\ back\\slash"),
        QStringLiteral("nul") + QChar(0) + QStringLiteral("inside") + QChar(0xE000),
        QStringLiteral("\" OR 1=1 --"),
        QString(100000, QLatin1Char('x')) + QStringLiteral("end"),
        QStringLiteral("Ünïcødé ÄÖÜ ß"),
    };
    QList<int> keys;
    for (const QString &text : hostile) {
        CCaseRecord draft;
        CControl field;
        field.SetName(QStringLiteral("Name"));
        field.SetValueText(text);
        draft.caseFields.append(field);
        // The same text also goes into the external key, which is a member of the record and not a
        // form field, so both ways of storing and searching are tested.
        draft.externalKey = text;
        int key = -1;
        ASSERT_TRUE(m_db->CreateCase(draft, key));
        keys << key;
    }
    for (int i = 0; i < hostile.size(); ++i) {
        const QString &text = hostile[i];
        CCaseRecord record;
        ASSERT_TRUE(m_db->GetCase(keys[i], record));
        EXPECT_EQ(record.caseFields.Find(QStringLiteral("Name"))->GetValueText(), text) << i;
        EXPECT_EQ(record.externalKey, text) << i;
        for (int type : {int(CriteriaTextWhole), int(CriteriaEqual)}) {
            QList<CCaseRecord> found;
            ASSERT_TRUE(m_db->SearchCases({CSearchCriteria(QStringLiteral("Name"), text, type)}, {}, found));
            ASSERT_EQ(found.size(), 1) << i << " type " << type;
            EXPECT_EQ(found.first().caseKey, keys[i]);
            ASSERT_TRUE(m_db->SearchCases({CSearchCriteria(QStringLiteral("ExternalKey"), text, type)}, {}, found));
            ASSERT_EQ(found.size(), 1) << i << " external key, type " << type;
        }
    }
    // The LIKE wildcards match only themselves.
    QList<CCaseRecord> found;
    ASSERT_TRUE(m_db->SearchCases({CSearchCriteria(QStringLiteral("Name"), QStringLiteral("0% _s"), CriteriaTextPart)}, {}, found));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().caseKey, keys[1]);
    // Nothing was dropped or changed on the way.
    ASSERT_TRUE(m_db->SearchCases({}, {}, found));
    EXPECT_EQ(found.size(), 3 + hostile.size());
}

TEST_P(CaseSearchTest, FieldNamesAreLookedUpNotExecuted)
{
    // The names are an unknown one, one with a second statement, one that would close a
    // parenthesis and add a condition that is true for all rows, and an empty one. All are refused
    // with the same code.
    for (const QString &name : {QStringLiteral("Nonsense"), QStringLiteral("Name; DROP TABLE cases"),
                                QStringLiteral("c.case_key) OR (1=1"), QString()}) {
        QList<CCaseRecord> none;
        const CRetCode result = m_db->SearchCases({CSearchCriteria(name, QStringLiteral("x"), CriteriaEqual)}, {}, none);
        EXPECT_EQ(result.GetCode(), casedb::kCodeBadCriterion) << name.toStdString();
        EXPECT_TRUE(none.isEmpty());
    }
    QList<CCaseRecord> found;
    // Here the field is known, but 42 is no criteria type the search accepts, and the code is the
    // same.
    const CRetCode unknownType = m_db->SearchCases({CSearchCriteria(QStringLiteral("Name"), QStringLiteral("x"), 42)}, {}, found);
    EXPECT_EQ(unknownType.GetCode(), casedb::kCodeBadCriterion);
    EXPECT_EQ(names({}).size(), 3);
}

TEST_P(CaseSearchTest, MoreHitsThanTheLimitAreReportedWithTheNewest)
{
    QList<CCaseRecord> found;
    const CRetCode limited = m_db->SearchCases({}, {}, found, 2);
    // Exceeding the limit is a success with a code other than zero: the result tests as true, and
    // only GetCode tells that the list is incomplete.
    ASSERT_TRUE(limited);
    EXPECT_EQ(limited.GetCode(), casedb::kCodeMoreHitsThanLimit);
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].caseKey, m_brass);
    EXPECT_EQ(found[1].caseKey, m_steel43);
    // As many hits as the limit allows is not more than the limit, so three hits with a limit of 3
    // give code 0.
    const CRetCode all = m_db->SearchCases({}, {}, found, 3);
    EXPECT_EQ(all.GetCode(), 0u);
    EXPECT_EQ(found.size(), 3);
}

TEST_P(CaseSearchTest, RecordsCarryTheirFieldsInFormOrder)
{
    QList<CCaseRecord> found;
    ASSERT_TRUE(m_db->SearchCases({CSearchCriteria(QStringLiteral("CaseKey"), QString::number(m_steel42), CriteriaEqual)}, {}, found));
    ASSERT_EQ(found.size(), 1);
    const CCaseRecord &record = found.first();
    QStringList fields;
    QStringList values;
    for (const CControl &field : record.caseFields) {
        fields << field.GetName();
        values << field.GetValueText();
    }
    // Description was never given a value but is still in the record with an empty text: the
    // record holds the unfilled fields of its form too.
    EXPECT_EQ(fields, (QStringList{QStringLiteral("Name"), QStringLiteral("Description"), QStringLiteral("Heat number"),
                                   QStringLiteral("Hardness"), QStringLiteral("Received"), QStringLiteral("Approved"),
                                   QStringLiteral("Test")}));
    // The "yes" given in SetUp comes back as "1". The choice comes back as the option's text, and
    // its id is had from GetChosenOptionId.
    EXPECT_EQ(values, (QStringList{QStringLiteral("Steel 42"), QString(), QStringLiteral("H-100"), QStringLiteral("210"),
                                   QStringLiteral("2024-03-15"), QStringLiteral("1"), QStringLiteral("Hardness")}));
    EXPECT_EQ(record.caseFields.Find(QStringLiteral("Test"))->GetChosenOptionId(), m_options.value(QStringLiteral("Hardness")));
    EXPECT_EQ(record.departmentName, QStringLiteral("Laboratory"));
    EXPECT_EQ(record.caseFields.GetTitle(), QStringLiteral("Steel 42"));
    EXPECT_EQ(record.imageCount, 0);
}

TEST_P(CaseSearchTest, ValuesAFieldCannotTakeAreRefused)
{
    struct Row
    {
        const char *field;
        const char *value;
    };
    // Each value is a text its field cannot read; "Tensile" is not among the three options of
    // Test. In a search an unreadable number or date merely finds nothing, but storing it is
    // refused.
    for (const Row &row : {Row{"Hardness", "hard"}, Row{"Received", "someday"}, Row{"Approved", "maybe"}, Row{"Test", "Tensile"}}) {
        CCaseRecord draft;
        CControl field;
        field.SetName(QString::fromLatin1(row.field));
        field.SetValueText(QString::fromLatin1(row.value));
        draft.caseFields.append(field);
        int key = -1;
        const CRetCode result = m_db->CreateCase(draft, key);
        EXPECT_EQ(result.GetCode(), casedb::kCodeInvalid) << row.field;
        EXPECT_EQ(key, -1);
    }
    EXPECT_EQ(names({}).size(), 3) << "a refused case leaves nothing behind";
}

TEST_P(CaseSearchTest, ProjectsDepartmentsAndForms)
{
    CControl projectName;
    projectName.SetName(QStringLiteral("Name"));
    projectName.SetValueText(QStringLiteral("Weld study"));
    int withCase = -1;
    ASSERT_TRUE(m_db->CreateProject(-1, {projectName}, withCase));
    projectName.SetValueText(QStringLiteral("Empty study"));
    int empty = -1;
    ASSERT_TRUE(m_db->CreateProject(-1, {projectName}, empty));
    CCaseRecord draft;
    draft.projectId = withCase;
    int key = -1;
    ASSERT_TRUE(m_db->CreateCase(draft, key));

    QList<CCaseRecord> found;
    ASSERT_TRUE(m_db->SearchCases({}, {CSearchCriteria(QStringLiteral("Name"), QStringLiteral("weld"), CriteriaTextPart)}, found));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().caseKey, key);
    EXPECT_EQ(found.first().projectFields.Find(QStringLiteral("Name"))->GetValueText(), QStringLiteral("Weld study"));

    // The arguments after the list are the limit, the form, the department and whether projects
    // without cases are listed too; -1 restricts nothing. Four cases and the one empty project
    // make five records.
    ASSERT_TRUE(m_db->SearchCases({}, {}, found, 200, -1, -1, true));
    ASSERT_EQ(found.size(), 5);
    EXPECT_EQ(found.last().caseKey, -1) << "the empty project follows the cases";
    EXPECT_EQ(found.last().projectId, empty);
    EXPECT_EQ(found.last().projectFields.Find(QStringLiteral("Name"))->GetValueText(), QStringLiteral("Empty study"));

    const int laboratory = departmentId(QStringLiteral("Laboratory"));
    ASSERT_TRUE(m_db->SearchCases({}, {CSearchCriteria(QStringLiteral("DepartmentID"), QString::number(laboratory), CriteriaEqual)},
                                  found));
    EXPECT_EQ(found.size(), 4);
    // No form has this id. A filter that fits nothing gives an empty list and success, not an
    // error.
    ASSERT_TRUE(m_db->SearchCases({}, {}, found, 200, m_form + 1000, -1));
    EXPECT_TRUE(found.isEmpty());
    ASSERT_TRUE(m_db->SearchCases({}, {}, found, 200, m_form, laboratory));
    EXPECT_EQ(found.size(), 4);

    // A project that still holds a case cannot be deleted, while the empty one can.
    EXPECT_EQ(m_db->DeleteProject(withCase).GetCode(), casedb::kCodeNotEmpty);
    EXPECT_TRUE(m_db->DeleteProject(empty));
}

CASEDB_DRIVERS(CaseSearchTest);

} // namespace
