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

// Replaces a file as a whole, or leaves it as it was. Every file the program saves goes through it:
// the new contents go into a hidden temporary file beside the target, every write is checked
// (a short write on a full disk or over a size limit fails the save), the temporary is synced to the
// disk and closed with its result checked, renamed over the target, and then the folder is synced,
// so that the rename itself survives a power cut: a save that reports success is on the disk. A
// failure before the rename leaves the old file untouched and removes the temporary; a folder that
// cannot be synced after it fails the save with the new file in place. errorString() says why in
// the system's words.
//
// Temporaries are named ".<file name>.<six characters>.saving" and locked while their save runs.
// Opening a new one removes the stale ones a killed save left in the folder: files of that pattern,
// owned by this user, untouched for a minute and locked by nobody.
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

private:
    bool fail(const QString &reason);
    void discard();

    QString m_path;
    QString m_target;
    QString m_temporary;
    QString m_error;
    int m_fd = -1;
    int m_mode = -1; // forced permissions as a mode, or -1
    bool m_followLinks = true;
    bool m_failed = false;
};

// Writes `bytes` as the whole new contents of `path` through an AtomicFile. False with the reason
// in `error` when it fails; the old file is then as it was.
bool writeFileAtomically(const QString &path, QByteArrayView bytes, QString *error = nullptr);

} // namespace platform
