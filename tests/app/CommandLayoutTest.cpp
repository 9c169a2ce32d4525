/*
 * Builds one long text from the menus, toolbars, icons and shortcuts and compares it line by line
 * with a stored file. layoutText puts the four parts together in a fixed order; the helpers above
 * it supply constant input, walk the menu tree and turn pictures into short digests. The same
 * program must give the same text on each run, so names of planes, searches and devices are made
 * up here and not read from settings or hardware.
 */
#include "app/frame/MenuBuilder.h"
#include "app/frame/ToolbarIcons.h"
#include "app/frame/Toolbars.h"

#include "../support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTextStream>

#include <gtest/gtest.h>

// What the operator sees of the menu commands (the menu bar with every switch on, the toolbars with
// their buttons, captions, icons and prompts, the shortcuts) written as text with the command numbers,
// and compared with tests/data/app/command-layout.txt: stored toolbar layouts, shortcuts and routine
// files name these numbers, so no restructuring may change one of them, nor a text or an icon.
namespace {

QString quoted(const QString &text)
{
    QString escaped = text;
    // Backslashes are doubled first; done later, this would also double those that the newline and
    // tab escapes bring in. A text of A, tab, B comes out as "A\tB" and stays on one line of the
    // fixture.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    escaped.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// The menu bar and the toolbar texts both take their names from here, so the two parts agree.
QStringList planeNames()
{
    QStringList names;
    for (int i = 1; i <= 16; ++i)
        names.append(QStringLiteral("Plane %1").arg(i));
    return names;
}

menus::MenuContext everythingOffered()
{
    menus::MenuContext context;
    context.loggedOn = true;
    context.fullAdministration = true;
    context.userAdministration = true;
    context.userSearches = {QStringLiteral("Search A")};
    context.bitplaneNames = planeNames();
    context.hasInputDevice = true;
    context.deviceNames = {QStringLiteral("Simulated microscope")};
    context.activeDevice = 0;
    context.deviceSupports = [](int) { return true; };
    // One made-up item stands for whatever a device would offer. It keeps the command number it
    // was asked for, so the number still appears in the text.
    context.deviceItems = [](int command) {
        return QList<menus::MenuEntry>{menus::MenuEntry::command(command, QStringLiteral("device item"))};
    };
    return context;
}

// Walks the tree depth first: a popup's line is followed by its items, two spaces further in, so
// moving an entry to another level changes the text too.
void writeMenu(QTextStream &out, const QList<menus::MenuEntry> &entries, const QString &indent)
{
    for (const menus::MenuEntry &entry : entries) {
        switch (entry.kind) {
        case menus::MenuEntry::Kind::Separator:
            out << indent << "-\n";
            break;
        case menus::MenuEntry::Kind::Popup:
            out << indent << "popup " << entry.id << ' ' << quoted(entry.text) << '\n';
            writeMenu(out, entry.items, indent + QStringLiteral("  "));
            break;
        case menus::MenuEntry::Kind::Command:
            out << indent << entry.id << ' ' << quoted(entry.text) << (entry.checked ? " checked" : "") << '\n';
            break;
        }
    }
}

QString iconDigest(int command)
{
    // The fixed size and pixel format keep the digest independent of how the pixmap is stored.
    // ARGB32 takes four bytes a pixel, so rows have no padding and the hash covers nothing but
    // pixels.
    const QImage image = toolbaricons::Icon(command).pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    const QByteArray bytes(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes());
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QString layoutText()
{
    QString text;
    QTextStream out(&text);
    writeMenu(out, menus::BuildMenuBar(everythingOffered()), QString());

    const QList<toolbars::ToolbarSpec> &specs = toolbars::Specs();
    for (int i = 0; i < specs.size(); ++i) {
        const toolbars::ToolbarSpec &spec = specs.at(i);
        out << "toolbar " << spec.resourceId << " caption " << spec.captionId << " toggle " << spec.toggleCommand
            << (spec.bottom ? " bottom" : "") << (spec.hiddenAtFirst ? " hidden" : "") << '\n';
        for (int id : spec.buttons) {
            // Number 0 marks a separator between buttons and has no texts to look up.
            if (id == 0) {
                out << "  -\n";
                continue;
            }
            QString tooltip;
            QString status;
            toolbars::GetCommandTexts(id, planeNames(), tooltip, status);
            out << "  " << id << " caption "
                << quoted(toolbars::ButtonCaption(i, id, QStringLiteral("Case"), planeNames())) << " status "
                << quoted(status) << " tooltip " << quoted(tooltip) << '\n';
        }
    }

    for (int id = 40000; id <= 41999; ++id) {
        // Set 0 means that the command has no icon. Only numbers from 40000 to 41999 are looked
        // at, so an icon outside that range would go unnoticed.
        if (const int set = toolbaricons::IconSetOf(id))
            out << "icon " << id << " set " << set << " colour " << toolbaricons::SetColour(set).name() << " image "
                << iconDigest(id) << '\n';
    }

    // QMap runs through its keys in ascending order, which keeps these lines stable. PortableText
    // does not depend on the platform or the language.
    const QMap<int, QList<QKeySequence>> keys = toolbars::Accelerators();
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        for (const QKeySequence &key : it.value())
            out << "key " << it.key() << ' ' << key.toString(QKeySequence::PortableText) << '\n';
    }
    return text;
}

} // namespace

TEST(CommandLayout, MenusToolbarsIconsAndShortcutsKeepTheirCommandNumbersAndTexts)
{
    const QString actual = layoutText();
    // LUMAXIS_WRITE_COMMAND_LAYOUT=FILE writes what the program shows now, to make the fixture anew.
    if (const QByteArray path = qgetenv("LUMAXIS_WRITE_COMMAND_LAYOUT"); !path.isEmpty()) {
        // The file is closed at the end of this block, before the fixture is opened, so the
        // comparison below still runs and reads complete data even if both are the same file.
        QFile file(QString::fromLocal8Bit(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(actual.toUtf8());
    }
    QFile expectedFile(testenv::fixture(QStringLiteral("app/command-layout.txt")));
    ASSERT_TRUE(expectedFile.open(QIODevice::ReadOnly)) << expectedFile.fileName().toStdString();
    const QStringList expected = QString::fromUtf8(expectedFile.readAll()).split(QLatin1Char('\n'));
    const QStringList lines = actual.split(QLatin1Char('\n'));
    // The loop goes on to the end of the longer text. value() gives an empty string past the end,
    // so a missing line is compared as empty and does not crash. The first difference ends the
    // test.
    for (int i = 0; i < std::max(expected.size(), lines.size()); ++i)
        ASSERT_EQ(lines.value(i).toStdString(), expected.value(i).toStdString()) << "line " << i + 1;
}
