/*
 * Turns start arguments into the fields of CStartParameters and keeps passwords out of the process
 * list. CCommandLinePasswords blanks them in argv and returns the full texts later,
 * WithPrivatePassword fills in one from standard input or the environment, and ProcessParam then
 * applies the arguments one at a time. Order matters: switches such as "/readonly", "/replace_"
 * and "/enduseinsearch" change flags that affect only the arguments after them, and a repeated
 * value replaces the earlier one.
 */
#include "app/start/StartParams.h"

#include "libs/imaging/ImageInfo.h"
#include "platform/IniFile.h"
#include "platform/ProfileStore.h"

#include <QFileInfo>
#include <QIODevice>
#include <QLocale>

#include <algorithm>
#include <cstring>

namespace {

struct WholeWordSwitch
{
    const char *text;
    void (*apply)(CStartParameters &);
};

// These are compared as whole arguments before the letter switches are tried. Otherwise
// "/useinsearch" would be read as "/u" and set the user to "einsearch", and "/dosearchcase" would
// set the database to "searchcase".
const WholeWordSwitch kWholeWordSwitches[] = {
    {"/replace_", [](CStartParameters &p) { p.replaceUnderscores = true; }},
    {"/readonly", [](CStartParameters &p) { p.defaultsReadOnly = true; }},
    {"/endreadonly", [](CStartParameters &p) { p.defaultsReadOnly = false; }},
    {"/nochangepassword", [](CStartParameters &p) { p.changePasswordAllowed = false; }},
    {"/noexit", [](CStartParameters &p) { p.noExit = true; }},
    {"/dosearchcase", [](CStartParameters &p) { p.searchCase = true; }},
    {"/hidechangedepartment", [](CStartParameters &p) { p.hideChangeDepartment = true; }},
    {"/hidecreatecase", [](CStartParameters &p) { p.hideCreateCase = true; }},
    {"/hidecreatefolder", [](CStartParameters &p) { p.hideCreateFolder = true; }},
    {"/hidesearchcase", [](CStartParameters &p) { p.hideSearchCase = true; }},
    {"/hidesearchimage", [](CStartParameters &p) { p.hideSearchImage = true; }},
    {"/hideopendatabase", [](CStartParameters &p) { p.hideOpenDatabase = true; }},
    {"/useinsearch", [](CStartParameters &p) { p.useInSearch = true; }},
    {"/enduseinsearch", [](CStartParameters &p) { p.useInSearch = false; }},
    {"/allcasefieldsreadonly", [](CStartParameters &p) { p.allCaseFieldsReadOnly = true; }},
};

// Matches by the first two characters alone, in either case, so a path that begins with "/x"
// matches too; Hide therefore also asks whether the argument is a file.
bool isPasswordSwitch(const QString &argument)
{
    return argument.size() >= 2 && argument.at(0) == QLatin1Char('/')
        && argument.at(1).toLower() == QLatin1Char('x');
}

} // namespace

QString CStartParameters::LoggableArgument(const QString &argument)
{
    return isPasswordSwitch(argument) ? argument.left(2) : argument;
}

QStringList CStartParameters::WithPrivatePassword(QStringList arguments, QIODevice *input)
{
    bool given = false;
    for (QString &argument : arguments) {
        if (!isPasswordSwitch(argument))
            continue;
        // Set even when the value turns out empty, so a "/x" argument keeps the environment
        // variable from being used.
        given = true;
        if (argument.size() != 4 || argument.at(3) != QLatin1Char('-'))
            continue;
        // Each "/x:-" takes the next line of input. A null or unreadable input gives an empty
        // password, and the length limit bounds the read when no line end comes.
        QByteArray line = input && input->isReadable() ? input->readLine(MaxArgumentLength) : QByteArray();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        argument = argument.left(3) + QString::fromLocal8Bit(line);
    }
    // Read before it is unset, and unset even when an argument already gave the password.
    const QByteArray fromEnvironment = qgetenv(PasswordVariable);
    qunsetenv(PasswordVariable);
    if (!given && !fromEnvironment.isEmpty())
        arguments << QStringLiteral("/x:") + QString::fromLocal8Bit(fromEnvironment);
    return arguments;
}

CCommandLinePasswords CCommandLinePasswords::Hide(int argc, char **argv)
{
    CCommandLinePasswords passwords;
    for (int i = 1; i < argc && argv; ++i) {
        char *argument = argv[i];
        if (!argument)
            continue;
        const QString text = QString::fromLocal8Bit(argument);
        // As the arguments are read: a file that exists is a file, "/x:-" asks for standard input,
        // and the value begins after the switch letter and one separator.
        const bool fromStandardInput = text.size() == 4 && text.at(3) == QLatin1Char('-');
        // "/x" and "/x=" carry no value to hide, and "/x:-" has to stay readable for
        // WithPrivatePassword.
        if (!isPasswordSwitch(text) || text.size() <= 3 || fromStandardInput || QFileInfo(text).isFile())
            continue;
        // The text is decoded and stored before the bytes are cleared, since argv is its only
        // source. For "/x=abc" the three bytes of "abc" become zero and "/x=" stays visible.
        passwords.m_hidden.emplace_back(argument, text);
        std::memset(argument + 3, 0, std::strlen(argument + 3));
    }
    return passwords;
}

QStringList CCommandLinePasswords::Arguments(int argc, char **argv) const
{
    QStringList arguments;
    for (int i = 1; i < argc && argv; ++i) {
        // Looked up by the address of the argument's memory, not by its index, because positions
        // shift when QApplication removes its own options. The entries point into argv's strings,
        // which must outlive this object.
        const auto hidden = std::find_if(m_hidden.begin(), m_hidden.end(),
                                         [&](const auto &entry) { return entry.first == argv[i]; });
        arguments << (hidden != m_hidden.end() ? hidden->second : QString::fromLocal8Bit(argv[i]));
    }
    return arguments;
}

QString CCommandLinePasswords::Advice()
{
    return QStringLiteral("A password was given on the command line (/x=), where every user of this computer can "
                          "read it in the list of processes; it was hidden there when the program started. Give "
                          "it on standard input with /x:- or in the environment variable %1 instead.")
        .arg(QLatin1String(CStartParameters::PasswordVariable));
}

// useInSearch goes back to true, the other flags here to false. Pending defaults are left alone;
// ClearPendingDefaults removes those.
void CStartParameters::ResetStartSwitches()
{
    searchCase = false;
    hideChangeDepartment = false;
    hideCreateCase = false;
    hideSearchCase = false;
    hideSearchImage = false;
    hideOpenDatabase = false;
    useInSearch = true;
    allCaseFieldsReadOnly = false;
}

CStartParameters::Outcome CStartParameters::ProcessParam(const QString &argument)
{
    // Checked first, so an overlong argument reaches neither the switch table nor the file system.
    // A length of exactly 32767 still passes.
    if (argument.size() > MaxArgumentLength)
        return Outcome::TooLong;

    const QString lower = argument.toLower();
    for (const WholeWordSwitch &entry : kWholeWordSwitches) {
        if (lower == QLatin1String(entry.text)) {
            entry.apply(*this);
            return Outcome::Applied;
        }
    }
    // Absolute paths begin with the switch character too: a file that exists is a file.
    if (argument.startsWith(QLatin1Char('/')) && QFileInfo(argument).isFile())
        return ProcessFile(argument);
    // Has to come before the letter switches, where "/dt=abc" would be taken as "/d" and stored as
    // the default database. Here the text begins after four characters, giving "abc".
    if (lower.startsWith(QLatin1String("/dt"))) {
        saveText = argument.mid(4);
        return Outcome::Applied;
    }
    if (argument.startsWith(QLatin1Char('/')))
        return ProcessLetterSwitch(argument);
    return ProcessFile(argument);
}

CStartParameters::Outcome CStartParameters::ProcessLetterSwitch(const QString &argument)
{
    if (argument.size() < 2)
        return Outcome::Ignored;
    // For "/u=anna" the letter is "u" and the value "anna". A bare "/u" gives an empty value and
    // so clears the user.
    const QChar letter = argument.at(1).toLower();
    // One separator character follows the letter.
    const QString value = argument.mid(3);
    switch (letter.toLatin1()) {
    case 'a':
        department = value;
        return Outcome::Applied;
    case 'b':
    case 'e':
    case 'i':
    case 't':
        return ProcessCaseField(letter, argument);
    case 'c':
        startMode = 2;
        return Outcome::Applied;
    case 'd':
        database = value;
        // Unlike the other logon values, this one is also written to the profile store, even when
        // it is empty.
        platform::ProfileStore::instance().writeString(QStringLiteral("Database"),
                                                       QStringLiteral("DefaultDatabase"), value);
        return Outcome::Applied;
    case 'f':
        textF = value;
        return Outcome::Applied;
    case 'g':
        searchName = value;
        return Outcome::Applied;
    case 's':
        startMode = 1;
        return Outcome::Applied;
    case 'u':
        user = value;
        return Outcome::Applied;
    case 'v':
        externalKey = value;
        // Takes the flag as it stands now, so "/enduseinsearch" has to precede "/v" to have an
        // effect on it.
        externalKeyInSearch = useInSearch;
        return Outcome::Applied;
    case 'x':
        password = value;
        return Outcome::Applied;
    default:
        return Outcome::Ignored;
    }
}

CStartParameters::Outcome CStartParameters::ProcessCaseField(QChar letter, const QString &argument)
{
    // The field name follows the letter directly, with no separator: "/tName=Anna" has its "=" at
    // 6, giving "Name" and "Anna". Only the first "=" splits, so a value may contain more.
    // "/t=Anna" has no name and is malformed, as is an argument without "=".
    const qsizetype equals = argument.indexOf(QLatin1Char('='), 2);
    if (equals <= 2)
        return Outcome::Malformed;
    QString field = argument.mid(2, equals - 2);
    QString value = argument.mid(equals + 1);
    // Done before the field is compared or used as a key, so pendingDefaults holds the name with
    // spaces.
    if (replaceUnderscores) {
        field.replace(QLatin1Char('_'), QLatin1Char(' '));
        value.replace(QLatin1Char('_'), QLatin1Char(' '));
    }

    CControlDefaultValue defaultValue(field);
    switch (letter.toLatin1()) {
    case 'b':
        // Only "1" means true; "true" or "yes" gives false.
        defaultValue.SetBoolean(value == QLatin1String("1"));
        break;
    case 'e':
        // Text that is no accepted date still stores a default, with a null date-time.
        defaultValue.SetDateTime(ParseStartDate(value));
        break;
    case 'i':
        defaultValue.SetInteger(platform::parseProfileInt(value, 0));
        break;
    default:
        defaultValue.SetText(value);
        // Only text fields are copied to the subject, and these names are compared with case.
        if (field == QLatin1String("Name") || field == QLatin1String("Namn"))
            subjectName = value;
        else if (field == QLatin1String("Personnr") || field == QLatin1String("PatientID"))
            subjectId = value;
        break;
    }
    defaultValue.SetEditable(!defaultsReadOnly);
    defaultValue.SetUsedInSearch(useInSearch);
    // A later default for the same field replaces the earlier one, flags included.
    pendingDefaults.insert(field, defaultValue);
    return Outcome::Applied;
}

CStartParameters::Outcome CStartParameters::ProcessFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return Outcome::Ignored;
    // Kept absolute so that a later change of the working directory does not alter which file is
    // meant.
    const QString fullPath = info.absoluteFilePath();
    const QString suffix = info.suffix().toLower();
    bool used = false;
    if (suffix == QLatin1String("rou") || suffix == QLatin1String("script")) {
        routineFile = fullPath;
        used = true;
    }
    if (suffix == QLatin1String("cmp")) {
        comparisonFile = fullPath;
        used = true;
    }
    // The checks are independent of each other, so one file may fill more than one field.
    if (CImageInfo::SupportsSavingFileFormat(fullPath)) {
        imageFile = fullPath;
        used = true;
    }
    return used ? Outcome::Applied : Outcome::Ignored;
}

QDateTime ParseStartDate(const QString &text)
{
    const QString trimmed = text.trimmed();
    QDateTime parsed = QDateTime::fromString(trimmed, Qt::ISODate);
    if (!parsed.isValid()) {
        const QDate date = QDate::fromString(trimmed, Qt::ISODate);
        if (date.isValid())
            parsed = date.startOfDay();
    }
    const QLocale locale = QLocale::system();
    // Reached with a valid date only when ISO 8601 matched, and then left at once. Otherwise the
    // short format is tried before the long one, each as date and time first, then as a date
    // alone, which gets the first moment of that day.
    for (const QLocale::FormatType format : {QLocale::ShortFormat, QLocale::LongFormat}) {
        if (parsed.isValid())
            break;
        parsed = locale.toDateTime(trimmed, format);
        if (!parsed.isValid()) {
            const QDate date = locale.toDate(trimmed, format);
            if (date.isValid())
                parsed = date.startOfDay();
        }
    }
    // 1899-12-31 gives a null date-time, 1900-01-01 is kept.
    if (!parsed.isValid() || parsed.date().year() < 1900)
        return {};
    return parsed;
}
