/*
 * Keeps machine-wide settings in Config.ini: general behaviour and password, rendering mode and
 * shared folders. Constructors call Load, and the Save methods report whether their writes
 * succeeded. Two paths do more than read and write: CSystemSettings hashes a clear-text password
 * before saving it, and loading the folders writes them straight back. Hot-key actions fall back
 * to the user's profile when Config.ini has none.
 */
#include "settings/SystemSettings.h"

#include "libs/util/ConfigFile.h"
#include "libs/util/SettingsValues.h"
#include "libs/util/PasswordHash.h"

#include <QDir>

using namespace settingsvalues;

namespace {

const QString kHotKey = QStringLiteral("HotKey");
const QString kAction = QStringLiteral("Action");
const QString kSpaceBarAction = QStringLiteral("SpaceBarAction");
const QString kRightMouseButtonAction = QStringLiteral("RightMouseButtonAction");

QString commonFolder(const QString &name)
{
    return QDir(GetCommonAppDataFolder()).filePath(name);
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// CSystemSettings

CSystemSettings::CSystemSettings()
{
    Load();
}

// Also leaves m_bSaveCalibrations as it is in the target. The copy constructor is defaulted and
// copies everything, so a copy starts with the same log file, but assigning it back does not
// change the target's.
CSystemSettings &CSystemSettings::operator=(const CSystemSettings &other)
{
    m_nNrOfTempImages = other.m_nNrOfTempImages;
    m_nJpegQuality = other.m_nJpegQuality;
    m_nHotKeyAction = other.m_nHotKeyAction;
    m_nSpaceBarAction = other.m_nSpaceBarAction;
    m_nRightMouseButtonAction = other.m_nRightMouseButtonAction;
    m_strPassword = other.m_strPassword;
    m_nLogMode = other.m_nLogMode;
    return *this;
}

void CSystemSettings::Load()
{
    // The single bound is a minimum: 0 is accepted and no upper limit is given, unlike the
    // quality, which is held to 1..100.
    m_nNrOfTempImages = configInt(QStringLiteral("VIDEO"), QStringLiteral("NROFTEMPIMAGES"), 3, 0);
    m_nJpegQuality = configInt(QStringLiteral("JPEG"), QStringLiteral("FILECOMPRESSION"), 90, 1, 100);

    // The hot keys lived in the profile once: an older installation's values there are the defaults
    // of a Config.ini that does not name them yet. Unknown actions are kept as they are; the settings
    // page shows its first entry for them.
    m_nHotKeyAction = configInt(kHotKey, kAction, profileInt(kHotKey, kAction, ActionToggleLive));
    // With no SpaceBarAction in Config.ini, a profile value of 7 gives 7, and no value in either
    // place gives 3.
    m_nSpaceBarAction = configInt(kHotKey, kSpaceBarAction, profileInt(kHotKey, kSpaceBarAction, ActionToggleLive));
    m_nRightMouseButtonAction = configInt(kHotKey, kRightMouseButtonAction,
                                          profileInt(kHotKey, kRightMouseButtonAction, RightButtonMenu));

    // Taken as stored, whether hash or clear text; Load does not convert it, so IsPasswordInClear
    // can still report it until ProtectPassword or Save runs.
    m_strPassword = configString(QStringLiteral("General"), QStringLiteral("Password"), QString());
    m_nLogMode = configInt(QStringLiteral("Logging"), QStringLiteral("LogMode"), 0, 0, 2);
    m_strLogFile = configString(QStringLiteral("Logging"), QStringLiteral("LogFile"), DefaultLogFilePath());
    m_bSaveCalibrations = 1;
}

bool CSystemSettings::Save()
{
    // Must come before SavePassword, which writes the password as held. It can change the object,
    // so this Save cannot be const like those of the other classes.
    ProtectPassword();
    // Every value is tried, so one that fails does not keep the others from the file.
    bool saved = writeConfigInt(QStringLiteral("VIDEO"), QStringLiteral("NROFTEMPIMAGES"), m_nNrOfTempImages);
    // The operator &= evaluates its right side even when saved is already false; && would skip the
    // remaining writes.
    saved &= writeConfigInt(QStringLiteral("JPEG"), QStringLiteral("FILECOMPRESSION"), m_nJpegQuality);
    saved &= writeConfigInt(kHotKey, kAction, m_nHotKeyAction);
    saved &= writeConfigInt(kHotKey, kSpaceBarAction, m_nSpaceBarAction);
    saved &= writeConfigInt(kHotKey, kRightMouseButtonAction, m_nRightMouseButtonAction);
    saved &= SavePassword();
    saved &= writeConfigInt(QStringLiteral("Logging"), QStringLiteral("LogMode"), m_nLogMode);
    saved &= writeConfigString(QStringLiteral("Logging"), QStringLiteral("LogFile"), m_strLogFile);
    return saved;
}

void CSystemSettings::SetPassword(const QString &password)
{
    // HasPassword tests only for an empty string, so removing the password with an empty text
    // depends on hash returning an empty string for it.
    m_strPassword = passwordhash::hash(password);
}

bool CSystemSettings::SavePassword() const
{
    return writeConfigString(QStringLiteral("General"), QStringLiteral("Password"), m_strPassword);
}

bool CSystemSettings::PasswordMatches(const QString &typed) const
{
    // HasPassword is tested first so that, with no password stored, no typed text matches, not
    // even an empty one.
    return HasPassword() && passwordhash::matches(m_strPassword, typed);
}

bool CSystemSettings::IsPasswordInClear() const
{
    return HasPassword() && !passwordhash::isHashed(m_strPassword);
}

bool CSystemSettings::ProtectPassword()
{
    if (!IsPasswordInClear())
        return false;
    // The check above keeps a hash from being hashed again, after which the real password would no
    // longer match.
    m_strPassword = passwordhash::hash(m_strPassword);
    return true;
}

QString CSystemSettings::DefaultLogFilePath()
{
    return commonFolder(QStringLiteral("LogFile.txt"));
}

// ---------------------------------------------------------------------------------------------------
// CRenderingSettings

CRenderingSettings::CRenderingSettings()
{
    Load();
}

void CRenderingSettings::Load()
{
    m_nRenderingMode = configInt(QStringLiteral("RenderingSettings"), QStringLiteral("RenderingMode"), 0);
}

bool CRenderingSettings::Save() const
{
    return writeConfigInt(QStringLiteral("RenderingSettings"), QStringLiteral("RenderingMode"), m_nRenderingMode);
}

// ---------------------------------------------------------------------------------------------------
// CDefaultFoldersSettings

namespace {

const QString kDefaultFolders = QStringLiteral("DefaultFolders");
// Key spellings are part of the stored format: changing one would make Load miss the folder
// already in the file and use the default.
const QString kComparisonSuitesKey = QStringLiteral("ImageComaprisonSuitesFolder");
const QString kWordReportKey = QStringLiteral("WordDocumentsTemplatesSystemFolder");
const QString kWordStatisticsKey = QStringLiteral("WordStatisticsDocumentsTemplatesSystemFolder");
const QString kExcelReportKey = QStringLiteral("ExcelDocumentsTemplatesSystemFolder");
const QString kRoutinesKey = QStringLiteral("RoutinesDocumentsTemplatesSystemFolder");

// Reads a folder and writes it straight back, so the file names it from now on.
QString readAndKeep(const QString &key, const QString &defaultName)
{
    const QString folder = configString(kDefaultFolders, key, commonFolder(defaultName));
    // The result is ignored: if the write fails, the folder that was read is still returned and
    // used.
    writeConfigString(kDefaultFolders, key, folder);
    return folder;
}

} // namespace

CDefaultFoldersSettings::CDefaultFoldersSettings()
{
    Load();
}

void CDefaultFoldersSettings::Load()
{
    m_strImageComparisonSuitesFolder = readAndKeep(kComparisonSuitesKey, QStringLiteral("Image Comparison Suites"));
    m_strWordReportTemplatesFolder = readAndKeep(kWordReportKey, QStringLiteral("Word Report Templates"));
    m_strWordStatisticsTemplatesFolder = readAndKeep(kWordStatisticsKey, QStringLiteral("Word Statistics Templates"));
    m_strExcelReportTemplatesFolder = readAndKeep(kExcelReportKey, QStringLiteral("Excel Report Templates"));
    m_strRoutinesFolder = readAndKeep(kRoutinesKey, QStringLiteral("Routines"));
}

bool CDefaultFoldersSettings::Save() const
{
    bool saved = writeConfigString(kDefaultFolders, kComparisonSuitesKey, m_strImageComparisonSuitesFolder);
    saved &= writeConfigString(kDefaultFolders, kWordReportKey, m_strWordReportTemplatesFolder);
    saved &= writeConfigString(kDefaultFolders, kExcelReportKey, m_strExcelReportTemplatesFolder);
    saved &= writeConfigString(kDefaultFolders, kRoutinesKey, m_strRoutinesFolder);
    saved &= writeConfigString(kDefaultFolders, kWordStatisticsKey, m_strWordStatisticsTemplatesFolder);
    return saved;
}
