#pragma once

#include "settings/SystemSettings.h"

#include <QWidget>

#include <array>

class QLineEdit;

// "Default folders" of the system settings sheet: the five shared folders, each with a Browse button.
// It edits its own copy of the folder settings; the sheet assigns it back after OK.
class CSystemFolderPropertyPage : public QWidget
{
public:
    explicit CSystemFolderPropertyPage(const CDefaultFoldersSettings &settings, QWidget *parent = nullptr);

    const CDefaultFoldersSettings &GetSettings() const { return m_settings; }

    // The sheet's OK: takes the texts of the five fields.
    void OnOK();
    // Browse for the folder of field 0..4 (in the order shown). Text typed into any field before is kept.
    void OnBrowse(int field);

private:
    struct Field
    {
        QString label;
        QString name;
        QString CDefaultFoldersSettings::*folder;
        QLineEdit *edit = nullptr;
    };

    void ShowValues();

    CDefaultFoldersSettings m_settings;
    std::array<Field, 5> m_fields;
};
