#pragma once

#include "libs/casedb/DatabaseConnection.h"
#include "libs/casedb/DatabaseTypes.h"

#include <QDialog>
#include <QList>

class CDatabaseUI;
class CFennixDatabase;
class CFieldEditors;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

// The fields of a new project.
class CProjectDlg : public QDialog
{
    Q_OBJECT
public:
    CProjectDlg(const CControlList &fields, QWidget *parent = nullptr);
    CControlList GetFields() const;

private:
    CFieldEditors *m_fields;
};

// The cases a search found, to choose the ones to open.
class CSearchResultDlg : public QDialog
{
    Q_OBJECT
public:
    CSearchResultDlg(CDatabaseUI &database, const QList<CCaseRecord> &cases, const QString &searchName,
                     QWidget *parent = nullptr);
    // The keys of the selected rows, in row order.
    QList<int> GetChosenCases() const;
    QTableWidget *GetTable() const { return m_table; }

private:
    QTableWidget *m_table;
};

// The logged-on user's own password: the old one, the new one twice. OK changes it, and stays open
// with a message when the change is refused.
class CChangePasswordDlg : public QDialog
{
    Q_OBJECT
public:
    CChangePasswordDlg(CFennixDatabase &database, QWidget *parent = nullptr);
    void accept() override;

private:
    CFennixDatabase &m_database;
    QLineEdit *m_old;
    QLineEdit *m_new;
    QLineEdit *m_confirm;
};

// What the database's administrator sets for everybody: the word for a case and the number of
// cases a search lists.
class CDatabaseSettingsDlg : public QDialog
{
    Q_OBJECT
public:
    CDatabaseSettingsDlg(CFennixDatabase &database, QWidget *parent = nullptr);
    void accept() override;
    bool IsChanged() const { return m_changed; }

private:
    CFennixDatabase &m_database;
    QLineEdit *m_caseWord;
    QSpinBox *m_maxHits;
    bool m_changed = false;
};

// One of the user's departments to work in.
class CChangeDepartmentDlg : public QDialog
{
    Q_OBJECT
public:
    CChangeDepartmentDlg(CFennixDatabase &database, QWidget *parent = nullptr);
    int GetDepartmentId() const;

private:
    QComboBox *m_departments;
};

// Images of the cases the user sees, by the case's external id, the image's name and when the case
// was made; Open shows the chosen image in the program's view (its case opens with it).
class CImageSearchDlg : public QDialog
{
    Q_OBJECT
public:
    CImageSearchDlg(CDatabaseUI &database, const QString &externalKey, int departmentId, QWidget *parent = nullptr);
    // Runs the search; the number of images found.
    int Search();
    // Opens the case of the selected image and shows the image.
    bool OpenSelected();
    QTableWidget *GetTable() const { return m_table; }

private:
    CDatabaseUI &m_database;
    int m_departmentId;
    QLineEdit *m_externalKey;
    QLineEdit *m_name;
    QLineEdit *m_created;
    QTableWidget *m_table;
};

// Log-on: the database, the user and password, and optionally the department; for a PostgreSQL
// database the server's password when the server asks for one (kept in memory only). A database
// without users takes the user typed as its first administrator (the password typed twice).
class CLogonDlg : public QDialog
{
    Q_OBJECT
public:
    CLogonDlg(const CDatabaseConnectionsArray &connections, const QString &database, const QString &user,
              const QString &password, QWidget *parent = nullptr);

    QString GetDatabase() const;
    QString GetUser() const;
    QString GetPassword() const;
    QString GetDepartment() const;
    QString GetServerPassword() const;
    // Shows the confirmation line for the first administrator of a new database.
    void SetNewDatabase(bool isNew);
    bool IsNewDatabase() const { return m_isNew; }
    void accept() override;

private:
    void onDatabaseChanged();

    CDatabaseConnectionsArray m_connections;
    QComboBox *m_database;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QLineEdit *m_confirm;
    QLabel *m_confirmLabel;
    QLabel *m_note;
    QComboBox *m_department;
    QLineEdit *m_serverPassword;
    bool m_isNew = false;
};

// A new case database: an SQLite file or an empty PostgreSQL database, with its first
// administrator. OK builds it, adds it to the configured connections, and stays open with a
// message when that fails.
class CNewDatabaseWizard : public QDialog
{
    Q_OBJECT
public:
    explicit CNewDatabaseWizard(QWidget *parent = nullptr);
    void accept() override;

    QString GetName() const;
    QString GetUser() const;
    QString GetPassword() const;
    CDatabaseConnection GetConnection() const;

private:
    void onKindChanged();
    // A name set up in Config.ini shows that connection, which is the one filled.
    void onNameChanged();
    const CDatabaseConnection *configured() const;

    CDatabaseConnectionsArray m_configured;
    QLineEdit *m_name;
    QLabel *m_configuredNote;
    QComboBox *m_kind;
    QLineEdit *m_file;
    QPushButton *m_browse;
    QLineEdit *m_host;
    QSpinBox *m_port;
    QLineEdit *m_serverDatabase;
    QLineEdit *m_serverUser;
    QLineEdit *m_serverPassword;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QLineEdit *m_confirm;
};

// A configured database to bring up to date.
class CUpgradeDatabaseDlg : public QDialog
{
    Q_OBJECT
public:
    CUpgradeDatabaseDlg(const CDatabaseConnectionsArray &connections, QWidget *parent = nullptr);
    QString GetDatabase() const;
    QString GetServerPassword() const;

private:
    QComboBox *m_database;
    QLineEdit *m_serverPassword;
};
