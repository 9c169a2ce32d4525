#pragma once

#include <QDialog>

class QFormLayout;

// The properties of a folder as the explorer shows them: name, place, what it holds, when it
// changed, its owner and who may use it. Read-only.
class CFolderPropertiesDlg : public QDialog
{
public:
    explicit CFolderPropertiesDlg(const QString &path, QWidget *parent = nullptr);

    // The shown value of a row ("Name", "Location", "Contains", "Modified", "Owner", "Permissions").
    QString GetValue(const QString &row) const;

private:
    void addRow(const QString &row, const QString &value);

    QFormLayout *m_form = nullptr;
};
