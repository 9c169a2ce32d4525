#pragma once

#include <QByteArrayView>
#include <QFileDevice>
#include <QString>

namespace platform {

// The text the system gives for an error number ("No space left on device"), never "Unknown error".
QString systemErrorText(int errorNumber);

// Whether saves wait until their data are on the disk: always in the program. Only a test program can
// turn it off, by defining the symbol lumaxis_test_without_disk_sync (tests/support does; a test
// watches a program built without it sync each save): what a test sees is the same either way, since
// only a power cut tells the two apart, and a shared machine's disk made the tests wait seconds each.
bool syncsToDisk();

// What a save did that the program's log should show although the save succeeded (a file saved in
// place, a folder that could not be synced), or that an operator's message alone would not tell (a
// file that may be damaged). The program sends these texts to its event log; without a handler they go
// to Qt's warning output. Returns the handler it replaces.
using SaveNoticeHandler = void (*)(const QString &text);
SaveNoticeHandler setSaveNoticeHandler(SaveNoticeHandler handler);

// Replaces a file as a whole, or leaves it as it was. Every file the program saves goes through it:
// the new contents go into a hidden temporary file beside the target, every write is checked
// (a short write on a full disk or over a size limit fails the save), the temporary is synced to the
// disk and closed with its result checked, renamed over the target, and then the folder is synced,
// so that the rename itself survives a power cut: a save that reports success is on the disk. A
// failure before the rename leaves the old file untouched and removes the temporary. A folder that
// cannot be synced after the rename fails the save with the new file in place, except one this user
// may not read (its entries cannot be opened for a sync): that save is done, and a notice says the
// sync was not possible. errorString() says why a save failed, in the system's words.
//
// A file that is there keeps its mode and, where this user may give it (a member of the group), its
// group; its owner becomes the saver, as with any replaced file.
//
// Some files cannot be replaced and are written in place instead, into the same file, after the
// same checks: the new contents are complete in a temporary first (a failure up to there leaves the
// old file as it was), the room they need is reserved where the file system can, and the file is
// then overwritten, cut to its new length and synced. A crash or power cut in that last step can
// leave a file that is neither old nor new, and every such save says so in a notice. That road is
// taken only for an existing plain file whose permissions are its own and whose links are followed:
// - a file with more than one hard link (replacing it would split the links: the other names would
//   keep the old contents), when this user may write it;
// - a file in a folder that takes no new file (read-only for this user), when this user may write
//   it: the temporary is then made in the system's temporary folder (stagingFolder());
// - a file this user may write but not replace (in a sticky folder, such as a shared 1777 folder,
//   only the owners of the file and of the folder may replace it).
// A file none of these fits fails with the system's reason ("Permission denied").
//
// Temporaries are named ".<file name>.<six characters>.saving" (a long name is shortened in the
// temporary's name, so that it stays within the folder's limit for a name) and locked while their
// save runs. Opening a new one removes the stale ones a killed save left in the folder: files of that
// pattern, owned by this user, untouched for a minute and locked by nobody; the program also removes
// them at its start from the folders it saves into (removeTemporariesOfKilledSaves).
class AtomicFile
{
public:
    explicit AtomicFile(const QString &path);
    ~AtomicFile(); // an uncommitted temporary is removed
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // A symbolic link at the path is followed by default (its target is replaced). When off, the
    // link itself is replaced by the new file; nothing is ever written through a link then.
    void setFollowLinks(bool follow) { m_followLinks = follow; }
    // The permissions of the result. By default an existing target keeps its own and a new file
    // gets rw-rw-rw- less the process's umask.
    void setPermissions(QFileDevice::Permissions permissions);

    // Creates the temporary file (the target's folder must exist).
    bool open();
    // The temporary's descriptor, for writers that need one (at any offset).
    int handle() const { return m_fd; }
    QString temporaryPath() const { return m_temporary; }

    // Appends all of `bytes`; false on any shortfall.
    bool write(QByteArrayView bytes);
    // Records a failure of a writer that used handle() or temporaryPath(); the save can no longer
    // be committed.
    void setError(const QString &reason);
    void setSystemError(int errorNumber) { setError(systemErrorText(errorNumber)); }

    // Puts the new file in place. False when anything failed; the old file is then as it was.
    bool commit();
    // Drops the temporary; the target stays as it was.
    void cancel();

    QString errorString() const { return m_error; }
    // The file that is replaced: the path given, or a link's target when links are followed.
    QString targetPath() const { return m_target; }

    // Removes the stale temporaries of the pattern above from a folder; the number removed.
    static int removeStaleTemporaries(const QString &folder);
    // The same at a program's start, for temporaries last changed before `started` (seconds since the
    // epoch): nobody holding such a one, its save was killed before this start (a save running now
    // holds its lock, and one between its last write and its rename was changed since).
    static int removeTemporariesOfKilledSaves(const QString &folder, qint64 started);
    // Where the temporary of a save goes whose own folder takes no new file.
    static QString stagingFolder();

private:
    bool fail(const QString &reason);
    void discard();
    // Opens the target for writing in place; false (errno set) when this user may not.
    bool openTargetInPlace();
    // Puts the temporary's contents into the target itself (see above).
    bool commitInPlace(const QString &why);

    static int removeTemporaries(const QString &folder, qint64 changedBefore);

    QString m_path;
    QString m_target;
    QString m_temporary;
    QString m_error;
    int m_fd = -1;
    int m_targetFd = -1; // the target itself, opened for a save in place
    QString m_inPlaceReason; // why the save goes in place; empty when it replaces the file
    int m_mode = -1; // forced permissions as a mode, or -1
    bool m_followLinks = true;
    bool m_failed = false;
};

// Writes `bytes` as the whole new contents of `path` through an AtomicFile. False with the reason
// in `error` when it fails; the old file is then as it was.
bool writeFileAtomically(const QString &path, QByteArrayView bytes, QString *error = nullptr);

} // namespace platform
