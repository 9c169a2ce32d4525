/*
 * Keeps recent paths in memory, newest first, and mirrors them in numbered profile values. Add and
 * Remove change the memory and then rewrite the values through WriteList, while ReadList replaces
 * the memory with what is stored. Menu items find their entry by command id minus m_idBase, so an
 * entry's id changes when its position does. The filter of CRecentFileList2 is not checked by Add;
 * the caller asks Accepts first.
 */
#include "app/start/RecentFileList.h"

#include "libs/util/SettingsValues.h"
#include "platform/CommandRouter.h"
#include "platform/ProfileStore.h"

#include <algorithm>

RecentFileList::RecentFileList(int idBase, const QString &section, const QString &entryFormat, int size,
                               int firstNumber)
    : m_idBase(idBase)
    , m_section(section)
    , m_entryFormat(entryFormat)
    , m_size(std::max(0, size))
    , m_firstNumber(firstNumber)
{
}

RecentFileList::~RecentFileList() = default;

QString RecentFileList::GetAt(int index) const
{
    return index >= 0 && index < m_entries.size() ? m_entries[index] : QString();
}

void RecentFileList::Add(const QString &path)
{
    if (path.isEmpty() || m_size == 0)
        return;
    m_entries.removeAll(path);
    m_entries.prepend(path);
    while (m_entries.size() > m_size)
        m_entries.removeLast();
    WriteList();
}

void RecentFileList::Remove(int index)
{
    if (index < 0 || index >= m_entries.size())
        return;
    m_entries.removeAt(index);
    WriteList();
}

QString RecentFileList::EntryKey(int index) const
{
    // The format goes to a printf-style call and must hold exactly one int conversion; "File%d"
    // gives "File1" for index 0.
    return QString::asprintf(qUtf8Printable(m_entryFormat), index + 1);
}

void RecentFileList::ReadList()
{
    m_entries.clear();
    const platform::ProfileStore &profile = platform::ProfileStore::instance();
    for (int i = 0; i < m_size; ++i) {
        const QString path = profile.readString(m_section, EntryKey(i));
        // Empty values and duplicates are skipped without ending the loop, so stored values 1 and
        // 3 become entries 0 and 1; the profile keeps its gap until the next WriteList.
        if (!path.isEmpty() && !m_entries.contains(path))
            m_entries.append(path);
    }
}

void RecentFileList::WriteList() const
{
    platform::ProfileStore &profile = platform::ProfileStore::instance();
    for (int i = 0; i < m_size; ++i) {
        if (i < m_entries.size())
            settingsvalues::writeProfileString(m_section, EntryKey(i), m_entries[i]);
        else if (profile.contains(m_section, EntryKey(i)))
            profile.remove(m_section, EntryKey(i));
    }
}

QString RecentFileList::GetMenuText(int index) const
{
    if (index < 0 || index >= m_entries.size())
        return {};
    QString name = AbbreviatePath(m_entries[index], kDisplayLength);
    // A single ampersand would mark a shortcut key in the menu. Doubling comes after the
    // shortening, so the added characters do not count towards the display length.
    name.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return QStringLiteral("&%1 %2").arg(m_firstNumber + index + 1).arg(name);
}

QList<RecentFileList::MenuItem> RecentFileList::GetMenuItems() const
{
    QList<MenuItem> items;
    for (int i = 0; i < m_entries.size(); ++i)
        items.append({m_idBase + i, GetMenuText(i)});
    return items;
}

void RecentFileList::UpdateMenu(int id, platform::CommandUpdate &update) const
{
    const int index = id - m_idBase;
    if (index >= 0 && index < m_entries.size()) {
        update.setText(GetMenuText(index));
        return;
    }
    update.enabled = false;
}

QString RecentFileList::AbbreviatePath(const QString &path, int maxLength)
{
    if (path.size() <= maxLength)
        return path;
    const QString ellipsis = QStringLiteral("...");
    QStringList parts = path.split(QLatin1Char('/'));
    const QString name = parts.takeLast();
    if (parts.size() < 2)
        return name;
    // The first folder stays (with the root's slash), then as many of the last folders as fit.
    QString head = parts.takeFirst();
    head += QLatin1Char('/') + parts.takeFirst();
    QString tail = QLatin1Char('/') + name;
    // The 1 is the slash before the ellipsis. When the first folder does not fit, it is given up
    // before the file name, which may then exceed maxLength on its own.
    if (head.size() + 1 + ellipsis.size() + tail.size() > maxLength)
        return ellipsis.size() + tail.size() <= maxLength ? ellipsis + tail : name;
    // With maxLength 30, "/home/anna/projects/2024/image.png" starts with head "/home" and tail
    // "/image.png". Adding "/2024" makes 5 + 1 + 3 + 15 = 24 characters and fits; adding
    // "/projects" would make 33, so the result is "/home/.../2024/image.png".
    while (!parts.isEmpty()) {
        const QString longer = QLatin1Char('/') + parts.last() + tail;
        if (head.size() + 1 + ellipsis.size() + longer.size() > maxLength)
            break;
        tail = longer;
        parts.removeLast();
    }
    return parts.isEmpty() ? head + tail : head + QLatin1Char('/') + ellipsis + tail;
}

CRecentFileList2::CRecentFileList2(int idBase, const QString &section, const QString &entryFormat, Filter filter,
                                   int size, int firstNumber)
    : RecentFileList(idBase, section, entryFormat, size, firstNumber)
    , m_filter(std::move(filter))
{
}
