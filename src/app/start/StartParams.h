#pragma once

#include "libs/comparison/ControlDefaultValue.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class QIODevice;

// The start parameters: what the start arguments of the program, or of a later start that hands its
// arguments to the running program, ask for. Case-field defaults for the next case, logon parameters
// for the case database, switches that hide case commands, and start files. An outside system (a
// laboratory or patient record system) typically starts the program with them for one subject.
struct CStartParameters
{
    // Longer arguments are ignored: no caller needs more, and they would flood the log.
    static constexpr int MaxArgumentLength = 32767;

    enum class Outcome {
        Applied,
        Ignored,   // an unknown switch or a file that does not exist
        Malformed, // a case-field switch without a field name and "="
        TooLong,
    };

    // Applies one argument. Values keep their case; switches are compared without case.
    Outcome ProcessParam(const QString &argument);

    // The argument as the log may show it: a password switch only as its two switch characters.
    static QString LoggableArgument(const QString &argument);

    // The environment variable that may give the logon password instead of "/x", which every user
    // of the machine can read in the list of processes.
    static constexpr char PasswordVariable[] = "LUMAXIS_PASSWORD";
    // The start arguments with the password taken from where other users cannot see it: "/x:-" (any
    // separator) becomes "/x:" and the first line of `input` (standard input); without any "/x",
    // a non-empty LUMAXIS_PASSWORD gives one. The variable is then removed from the environment, so
    // that programs started later do not inherit it.
    static QStringList WithPrivatePassword(QStringList arguments, QIODevice *input);

    // Back to the values every start begins with, for the flags a start may set.
    void ResetStartSwitches();
    void ClearPendingDefaults() { pendingDefaults.clear(); }

    // Whole-word switches.
    bool replaceUnderscores = false;
    bool defaultsReadOnly = false;
    bool changePasswordAllowed = true;
    bool noExit = false;
    bool searchCase = false;
    bool hideChangeDepartment = false;
    bool hideCreateCase = false;
    bool hideCreateFolder = false;
    bool hideSearchCase = false;
    bool hideSearchImage = false;
    bool hideOpenDatabase = false;
    bool useInSearch = true;
    bool allCaseFieldsReadOnly = false;

    // 0 normal, 1 search only, 2 create cases only.
    int startMode = 0;

    // Logon parameters of the case database.
    QString user;
    QString password;
    QString department;
    QString database;

    QString externalKey;
    bool externalKeyInSearch = false;
    QString searchName;
    QString saveText;
    QString textF;
    QString subjectName;
    QString subjectId;

    // Start files, as absolute paths.
    QString routineFile;
    QString comparisonFile;
    QString imageFile;

    // Case-field defaults for the next case, by field name.
    QMap<QString, CControlDefaultValue> pendingDefaults;

private:
    Outcome ProcessLetterSwitch(const QString &argument);
    Outcome ProcessCaseField(QChar letter, const QString &argument);
    Outcome ProcessFile(const QString &path);
};

// Passwords given on the command line ("/x=..."), which every user of the machine can read in the list
// of processes (ps, /proc/<pid>/cmdline) for as long as the program runs. Hide() keeps each such
// argument whole and overwrites its value in the process's own argument memory with zero bytes, before
// anything else reads the arguments; Arguments() then gives them as they were given.
class CCommandLinePasswords
{
public:
    static CCommandLinePasswords Hide(int argc, char **argv);
    // The arguments after the program's path, read from argv once QApplication has taken out its own
    // options, the hidden ones as they were given.
    QStringList Arguments(int argc, char **argv) const;
    bool AnyHidden() const { return !m_hidden.empty(); }
    // What the log says when a password came on the command line (never the password).
    static QString Advice();

private:
    std::vector<std::pair<const char *, QString>> m_hidden; // the argument's memory, its text as given
};

// Reads a date the way an operator or an outside system writes it: ISO 8601 or the user's locale
// (date, or date and time). A year before 1900 or text that is no date gives a null date-time.
QDateTime ParseStartDate(const QString &text);
