#pragma once

#include "libs/casedb/DatabaseConnection.h"

#include <QWidget>

class QComboBox;
class QLineEdit;
class QListWidget;
class QSpinBox;

// The system settings page of the configured case databases: add, change and remove them. Nothing
// is written until OnOK; a server password is never asked for here (it belongs in ~/.pgpass).
class CManageDatabaseConnectionsPage : public QWidget
{
    Q_OBJECT
public:
    explicit CManageDatabaseConnectionsPage(QWidget *parent = nullptr);

    // The connections as the page holds them.
    const CDatabaseConnectionsArray &GetConnections() const { return m_connections; }
    // Takes the fields into the selected entry, or adds a new entry when the name is new; false with
    // a message when the entry is not valid.
    bool ApplyEntry();
    bool RemoveSelected();
    void Select(const QString &name);
    // Writes the list to Config.ini; false (with a message) when it cannot be written.
    bool OnOK();

private:
    void fillList();
    void showEntry();
    CDatabaseConnection entryFromFields() const;
    void onKindChanged();

    CDatabaseConnectionsArray m_connections;
    QListWidget *m_list;
    QLineEdit *m_name;
    QComboBox *m_kind;
    QLineEdit *m_file;
    QLineEdit *m_host;
    QSpinBox *m_port;
    QLineEdit *m_database;
    QLineEdit *m_user;
    QLineEdit *m_options;
};
