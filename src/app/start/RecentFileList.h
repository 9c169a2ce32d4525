#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace platform {
struct CommandUpdate;
}

// A recent-file list: the most recent path first, at most a given number of entries, kept in the
// user's profile in its own section with one value per entry ("File1", "File2", ... by the entry
// format). Every change is written to the profile at once, so a crash loses nothing.
class RecentFileList
{
public:
    // What a menu shows for one entry: its command id and its text ("&1 /home/.../image.png").
    struct MenuItem
    {
        int id;
        QString text;
    };

    // The number of characters a menu text shows of a path.
    static constexpr int kDisplayLength = 30;

    // firstNumber offsets the numbers the menu shows (entry i shows firstNumber + i + 1); idBase is
    // the command id of the first entry.
    RecentFileList(int idBase, const QString &section, const QString &entryFormat, int size,
                   int firstNumber = 0);
    virtual ~RecentFileList();

    RecentFileList(const RecentFileList &) = delete;
    RecentFileList &operator=(const RecentFileList &) = delete;

    int GetIdBase() const { return m_idBase; }
    const QString &GetSection() const { return m_section; }
    // The most entries the list keeps.
    int GetSize() const { return m_size; }
    // The entries it holds now.
    int GetCount() const { return int(m_entries.size()); }
    const QStringList &GetEntries() const { return m_entries; }
    // The path at a position; empty when the list holds no entry there.
    QString GetAt(int index) const;
    // Whether the command id is one of this list's (idBase up to idBase + size - 1).
    bool OwnsId(int id) const { return id >= m_idBase && id < m_idBase + m_size; }

    // Puts the path at the top: an entry already in the list moves there, and the oldest entry
    // beyond the size drops out. Paths compare exactly (file names are case-sensitive).
    void Add(const QString &path);
    // Removes the entry at a position; nothing happens when there is none.
    void Remove(int index);

    void ReadList();
    void WriteList() const;

    // The menu text of a position: its number and the path shortened to the display length.
    QString GetMenuText(int index) const;
    QList<MenuItem> GetMenuItems() const;
    // The state of the menu item of a command id: an entry shows its text; a position without one
    // is disabled (the first keeps the menu's own text, such as "Recent File").
    void UpdateMenu(int id, platform::CommandUpdate &update) const;

    // A path shortened to at most maxLength characters by leaving out folders in the middle
    // ("/home/.../2024/image.png"); the file name itself is never shortened.
    static QString AbbreviatePath(const QString &path, int maxLength);

private:
    QString EntryKey(int index) const;

    int m_idBase;
    QString m_section;
    QString m_entryFormat;
    int m_size;
    int m_firstNumber;
    QStringList m_entries;
};

// A recent-file list for one kind of file: it takes only paths its filter accepts.
class CRecentFileList2 : public RecentFileList
{
public:
    using Filter = std::function<bool(const QString &path)>;

    CRecentFileList2(int idBase, const QString &section, const QString &entryFormat, Filter filter, int size,
                     int firstNumber = 0);

    // Whether the path belongs to this list; a list without a filter accepts nothing.
    bool Accepts(const QString &path) const { return m_filter && m_filter(path); }

private:
    Filter m_filter;
};
