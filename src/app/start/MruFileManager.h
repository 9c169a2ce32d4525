#pragma once

#include "app/start/RecentFileList.h"

#include <memory>
#include <vector>

// The recent-file lists of kinds of files (images, routines), each with its own command ids, profile
// section and filter. A path opened or saved goes to the first list whose filter accepts it; a path
// no list takes is left to the caller (the application's standard list).
class CMruFileManager
{
public:
    CMruFileManager();
    // Writes each list to the profile once more and deletes it.
    ~CMruFileManager();

    CMruFileManager(const CMruFileManager &) = delete;
    CMruFileManager &operator=(const CMruFileManager &) = delete;

    // Offers the path, made absolute, to the lists in the order they were added; true when one took it.
    bool AddToList(const QString &path);
    // Adds a list whose entry i has command id idBase + i; unless noLoad, its entries are read from the
    // profile at once. displayLength is not used: menus show RecentFileList::kDisplayLength characters.
    CRecentFileList2 *AddList(int idBase, const QString &section, const QString &entryFormat,
                              CRecentFileList2::Filter filter, int size, bool noLoad = false,
                              int displayLength = RecentFileList::kDisplayLength, int firstNumber = 0);
    // Takes a list out of the manager and hands it to the caller; null when it is not one of the lists.
    std::unique_ptr<CRecentFileList2> RemoveList(CRecentFileList2 *list);
    // The path of a command id; empty when no list owns the id or the list has no entry there.
    QString GetFileName(int id) const;
    // Removes the entry of a command id from its list; false when no list owns the id.
    bool RemoveFile(int id);
    // The state of a recent-file menu item; returns the list that owns the id, or null (the update is
    // then untouched).
    CRecentFileList2 *UpdateMenu(int id, platform::CommandUpdate &update);

    // The list that owns a command id (the first whose range holds it), or null.
    CRecentFileList2 *FindList(int id) const;
    int GetListCount() const { return int(m_lists.size()); }

private:
    std::vector<std::unique_ptr<CRecentFileList2>> m_lists;
};
