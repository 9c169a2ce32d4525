#pragma once

#include <QDialog>

class QLineEdit;

// "Access validation": asks for the administrator password. The typed text is never shown.
class CAdministerPassword : public QDialog
{
public:
    explicit CAdministerPassword(QWidget *parent = nullptr);

    QString GetPassword() const;

private:
    QLineEdit *m_password;
};
