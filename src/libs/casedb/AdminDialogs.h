#pragma once

#include "libs/casedb/DatabaseTypes.h"
#include "libs/util/RetCode.h"

#include <QDialog>
#include <QList>

class CFennixDatabase;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTableWidget;

// Base of the administration dialogs: each change is written at once (and audited by the
// database); a refused change shows its reason and leaves the dialog as it was.
class CAdminDlg : public QDialog
{
    Q_OBJECT
public:
    bool IsChanged() const { return m_changed; }

protected:
    CAdminDlg(CFennixDatabase &database, const QString &name, const QString &title, QWidget *parent);
    // Shows a refusal; true on success (and then marks the dialog changed).
    bool apply(const CRetCode &result, const QString &heading);

    CFennixDatabase &m_database;
    bool m_changed = false;
};

// Users: their names, whether they may log on, their password, and their role in each department.
class CUsersDlg : public CAdminDlg
{
    Q_OBJECT
public:
    CUsersDlg(CFennixDatabase &database, QWidget *parent = nullptr);

    // The operator's actions, also for tests.
    void SelectUser(const QString &login);
    bool AddUser(const QString &login, const QString &password);
    bool SaveUser();
    bool SetPassword(const QString &password);
    // Gives the selected user the named role in the department; an empty role name takes it away.
    bool SetRole(const QString &department, const QString &role);

private:
    void fillUsers();
    void showUser();
    int selectedUser() const;

    QList<CUser> m_users;
    QList<CDepartment> m_departments;
    QList<CRole> m_roles;
    QListWidget *m_list;
    QLineEdit *m_login;
    QLineEdit *m_first;
    QLineEdit *m_last;
    QCheckBox *m_active;
    QTableWidget *m_roleTable;
};

// Roles and their rights.
class CRolesDlg : public CAdminDlg
{
    Q_OBJECT
public:
    CRolesDlg(CFennixDatabase &database, QWidget *parent = nullptr);

    void SelectRole(const QString &name);
    bool AddRole(const QString &name, quint32 rights);
    // Writes the selected role's name and rights as the dialog shows them.
    bool SaveRole();
    bool DeleteRole();
    void SetRights(quint32 rights);

private:
    void fill();
    void showRole();

    QList<CRole> m_roles;
    QListWidget *m_list;
    QLineEdit *m_name;
    QList<std::pair<QCheckBox *, quint32>> m_rights;
};

// Departments, and the project that takes a department's new cases.
class CDepartmentsDlg : public CAdminDlg
{
    Q_OBJECT
public:
    CDepartmentsDlg(CFennixDatabase &database, QWidget *parent = nullptr);

    void SelectDepartment(const QString &name);
    bool AddDepartment(const QString &name);
    bool SaveDepartment();
    bool DeleteDepartment();

private:
    void fill();
    void showDepartment();

    QList<CDepartment> m_departments;
    QListWidget *m_list;
    QLineEdit *m_name;
    QComboBox *m_folder;
};

// The case forms (or the project form): their fields with kind, display flags, matching and title
// marks, the choices of choice fields, and the departments that use each case form.
class CFormDesignDlg : public CAdminDlg
{
    Q_OBJECT
public:
    CFormDesignDlg(CFennixDatabase &database, bool projectForm, QWidget *parent = nullptr);

    void SelectForm(const QString &name);
    bool AddForm(const QString &name);
    bool AddField(const QString &name, int type);
    void SelectField(const QString &name);
    // Writes the selected field as the dialog shows it (name, kind, flags, choices one a line).
    bool SaveField();
    bool DeleteField();
    bool MoveField(int step);
    bool SaveDepartments();

    QLineEdit *FieldName() const { return m_fieldName; }
    QComboBox *FieldType() const { return m_fieldType; }
    QPlainTextEdit *Choices() const { return m_choices; }
    QListWidget *Departments() const { return m_departmentList; }

private:
    void fillForms();
    void fillFields();
    void showField();
    int selectedForm() const;

    bool m_projectForm;
    QList<CFormProperties> m_forms;
    CControlList m_fields;
    QListWidget *m_formList;
    QListWidget *m_fieldList;
    QLineEdit *m_fieldName;
    QComboBox *m_fieldType;
    QCheckBox *m_showInForm;
    QCheckBox *m_showInSearch;
    QCheckBox *m_matchWhole;
    QCheckBox *m_inTitle;
    QCheckBox *m_titleFallback;
    QPlainTextEdit *m_choices;
    QListWidget *m_departmentList;
};
