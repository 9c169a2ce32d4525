#pragma once

#include <QString>

// Machine-wide settings of the program, kept in Config.ini. Like every settings object of the
// properties container, each class here is a value: it reads its store when constructed, writes it
// only in Save, and a copy (on a settings page, say) writes nothing unless it is assigned back and
// saved, so Cancel leaves the stores as they were.

// Hot-key actions, temporary images, JPEG quality, the administrator password and logging.
class CSystemSettings
{
public:
    // Actions of the F11 key and the space bar.
    enum { ActionSaveToCase = 2, ActionToggleLive = 3, ActionSaveToCaseAndUnfreeze = 4, ActionRunRoutine = 7 };
    // Actions of the right mouse button.
    enum { RightButtonMenu = 0, RightButtonToggleLive = 1 };

    CSystemSettings();
    CSystemSettings(const CSystemSettings &other) = default;
    // Copies every stored value but the log file.
    CSystemSettings &operator=(const CSystemSettings &other);

    void Load();
    // Writes every value; a password still in the clear is written as a hash. False when Config.ini
    // could not be written.
    bool Save();

    // The password as stored: empty (none), a hash, or an older installation's text in the clear.
    const QString &GetStoredPassword() const { return m_strPassword; }
    bool HasPassword() const { return !m_strPassword.isEmpty(); }
    // Sets a new password (kept as a hash); an empty text removes the password.
    void SetPassword(const QString &password);
    // Whether typed is the password (letter case counts); false when there is none.
    bool PasswordMatches(const QString &typed) const;
    // Whether the password is still held in the clear, as an older installation stored it.
    bool IsPasswordInClear() const;
    // Replaces a password held in the clear by its hash; false when there was nothing to replace.
    bool ProtectPassword();
    // Writes the password alone, as it is held; false when Config.ini could not be written.
    bool SavePassword() const;

    // The log file when Config.ini names none: LogFile.txt in the common application-data folder.
    static QString DefaultLogFilePath();

    int m_nNrOfTempImages;
    int m_nJpegQuality;          // 1..100
    int m_nHotKeyAction;
    int m_nSpaceBarAction;
    int m_nRightMouseButtonAction;
    int m_bSaveCalibrations;      // never stored; read before calibrations are saved at exit
    int m_nLogMode;               // 0 minimal, 1 extended, 2 extended with the log file
    QString m_strLogFile;

private:
    QString m_strPassword;
};

// How the image view draws: 0 Direct2D, any other value GDI with an overlay window. Read once at
// start-up; the program keeps two of these (see CLumaxisProperties).
class CRenderingSettings
{
public:
    CRenderingSettings();

    void Load();
    bool Save() const; // false when Config.ini could not be written

    int m_nRenderingMode;
};

// The shared folders of comparison suites, report templates and routines. Reading writes each value
// back at once, so Config.ini always names all five.
class CDefaultFoldersSettings
{
public:
    CDefaultFoldersSettings();

    void Load();
    bool Save() const; // false when Config.ini could not be written

    QString m_strImageComparisonSuitesFolder;
    QString m_strWordReportTemplatesFolder;
    QString m_strExcelReportTemplatesFolder;
    QString m_strRoutinesFolder;
    QString m_strWordStatisticsTemplatesFolder;

    bool operator==(const CDefaultFoldersSettings &other) const = default;
};
