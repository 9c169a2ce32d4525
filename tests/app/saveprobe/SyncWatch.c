/* Preloaded into a program (LD_PRELOAD), records the calls that put a save on the disk: each sync of
 * a file or folder with the path of what was synced, and each rename, one line per call in the file
 * named by LUMAXIS_SYNC_LOG:
 *
 *   sync <path>
 *   rename <from>\t<to>
 *
 * The calls themselves go on to the C library unchanged. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void record(const char *kind, const char *first, const char *second)
{
    const char *log = getenv("LUMAXIS_SYNC_LOG");
    if (!log || !*log)
        return;
    char line[3 * PATH_MAX];
    const int length = second ? snprintf(line, sizeof line, "%s %s\t%s\n", kind, first, second)
                              : snprintf(line, sizeof line, "%s %s\n", kind, first);
    if (length <= 0 || (size_t)length >= sizeof line)
        return;
    const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    /* One write of the whole line: lines of several threads never mix. */
    if (write(fd, line, (size_t)length) != length) {
        /* nothing to do: the test then misses the line and says so */
    }
    close(fd);
}

static void recordSync(int fd)
{
    char link[64];
    char path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0)
        return;
    path[length] = '\0';
    record("sync", path, NULL);
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

int fsync(int fd)
{
    const int saved = errno;
    recordSync(fd);
    errno = saved;
    return NEXT(fsync)(fd);
}

int fdatasync(int fd)
{
    const int saved = errno;
    recordSync(fd);
    errno = saved;
    return NEXT(fdatasync)(fd);
}

int rename(const char *from, const char *to)
{
    const int saved = errno;
    record("rename", from, to);
    errno = saved;
    return NEXT(rename)(from, to);
}

int renameat(int fromFolder, const char *from, int toFolder, const char *to)
{
    const int saved = errno;
    record("rename", from, to); /* the program names absolute paths */
    errno = saved;
    return NEXT(renameat)(fromFolder, from, toFolder, to);
}

int renameat2(int fromFolder, const char *from, int toFolder, const char *to, unsigned int flags)
{
    const int saved = errno;
    record("rename", from, to); /* the program names absolute paths */
    errno = saved;
    return NEXT(renameat2)(fromFolder, from, toFolder, to, flags);
}
