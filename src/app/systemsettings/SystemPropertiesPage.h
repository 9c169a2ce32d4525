#pragma once

#include "settings/SystemSettings.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;

// "General settings" of the system settings sheet: the administrator password, the JPEG quality, the
// hot-key actions and the log mode. It edits its own copy of the system settings; the sheet assigns it
// back after OK.
//
// The password is stored as a hash and cannot be shown: with a password set, the field holds a
// stand-in that is kept as long as the operator does not edit the field. Clearing the field removes
// the password; typing another sets it.
class CSystemPropertiesPage : public QWidget
{
public:
    explicit CSystemPropertiesPage(const CSystemSettings &settings, QWidget *parent = nullptr);

    const CSystemSettings &GetSettings() const { return m_settings; }

    // The sheet's OK: takes the password field and tells whether the password was changed or removed.
    void OnOK();

    // The word shown beside a JPEG quality: "Very low" .. "Very high", 100 "Lossless".
    static QString QualityWord(int quality);

private:
    void FillActions(QComboBox *box, const QList<QPair<QString, int>> &entries, int value, int *setting);
    void OnQualityChanged(int position);

    CSystemSettings m_settings;
    QString m_strOldPassword;
    QLineEdit *m_password;
    QSlider *m_quality;
    QLabel *m_qualityValue;
    QLabel *m_qualityWord;
};
