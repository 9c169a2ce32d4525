/*
 * Routes a file path or a menu command id to one of several recent-file lists, which then does the
 * work on its entries. Filters match paths and id ranges match ids; the first match in m_lists
 * wins, so the order of AddList calls settles overlaps.
 */
#include "app/start/MruFileManager.h"

#include "platform/CommandRouter.h"

#include <QDir>
#include <QFileInfo>

CMruFileManager::CMruFileManager() = default;

CMruFileManager::~CMruFileManager()
{
    for (const auto &list : m_lists)
        list->WriteList();
}

bool CMruFileManager::AddToList(const QString &path)
{
    if (path.isEmpty())
        return false;
    // The lists compare paths as exact text, so "/data/a/../x.png" has to become "/data/x.png"
    // first or one file could fill two entries.
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (const auto &list : m_lists) {
        if (list->Accepts(absolute)) {
            list->Add(absolute);
            return true;
        }
    }
    return false;
}

CRecentFileList2 *CMruFileManager::AddList(int idBase, const QString &section, const QString &entryFormat,
                                           CRecentFileList2::Filter filter, int size, bool noLoad,
                                           int displayLength, int firstNumber)
{
    Q_UNUSED(displayLength)
    auto list = std::make_unique<CRecentFileList2>(idBase, section, entryFormat, std::move(filter), size,
                                                   firstNumber);
    // With noLoad the caller has to run ReadList itself: the next WriteList, at the latest the one
    // in the destructor, removes stored entries that are not in memory.
    if (!noLoad)
        list->ReadList();
    m_lists.push_back(std::move(list));
    return m_lists.back().get();
}

std::unique_ptr<CRecentFileList2> CMruFileManager::RemoveList(CRecentFileList2 *list)
{
    for (auto it = m_lists.begin(); it != m_lists.end(); ++it) {
        if (it->get() == list) {
            // Ownership moves out before the erase, which would otherwise delete the list.
            std::unique_ptr<CRecentFileList2> removed = std::move(*it);
            m_lists.erase(it);
            return removed;
        }
    }
    return nullptr;
}

CRecentFileList2 *CMruFileManager::FindList(int id) const
{
    for (const auto &list : m_lists) {
        if (list->OwnsId(id))
            return list.get();
    }
    return nullptr;
}

QString CMruFileManager::GetFileName(int id) const
{
    const CRecentFileList2 *list = FindList(id);
    return list ? list->GetAt(id - list->GetIdBase()) : QString();
}

bool CMruFileManager::RemoveFile(int id)
{
    CRecentFileList2 *list = FindList(id);
    if (!list)
        return false;
    list->Remove(id - list->GetIdBase());
    return true;
}

CRecentFileList2 *CMruFileManager::UpdateMenu(int id, platform::CommandUpdate &update)
{
    CRecentFileList2 *list = FindList(id);
    if (!list)
        return nullptr;
    // GetSize is the capacity, above zero for any list that owns an id, so this enables the item;
    // the list's UpdateMenu must follow, as it disables positions without an entry.
    update.enabled = list->GetSize() > 0;
    list->UpdateMenu(id, update);
    return list;
}
