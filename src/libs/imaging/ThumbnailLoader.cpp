/*
 * Loads thumbnails on a few pool threads and hands each answer back on the loader's own thread. A
 * request stores its receiver and queues a job; a worker loop takes jobs from the front, tries the
 * cache, else reads the file, and posts the result. Removing the receiver is what cancels: a read
 * under way finishes, but its result is dropped. One mutex guards the queue and counters, another
 * the cache, while the receivers have no lock and must stay on one thread.
 */
#include "libs/imaging/ThumbnailLoader.h"

#include <QCache>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <algorithm>
#include <deque>

namespace imaging {

namespace {

// The group is only compared, never dereferenced, so it may be any address that identifies the
// requester.
struct Job
{
    ThumbnailLoader::Ticket ticket = 0;
    const void *group = nullptr;
    QString path;
    QSize box;
};

// Kept apart from the job so that workers carry only a ticket and never touch the caller's
// function.
struct Receiver
{
    const void *group = nullptr;
    ThumbnailLoader::Answer answer;
};

// A picture with the state of the file it was read from.
struct CacheEntry
{
    qint64 size = -1;
    QDateTime modified;
    PreviewPicture picture;
};

} // namespace

struct ThumbnailLoader::Private
{
    QThreadPool pool;
    int maxWorkers = 1;

    // Shared with the workers.
    mutable QMutex mutex;
    QWaitCondition idle;
    std::deque<Job> queue;
    int workers = 0; // worker loops started and not yet ended
    int running = 0; // jobs being read
    bool stopping = false;

    mutable QMutex cacheMutex;
    // The cost is counted in bytes, so the capacity starts at 192 MiB.
    QCache<QString, CacheEntry> cache{qsizetype(192) << 20};

    // User-interface thread only.
    QHash<Ticket, Receiver> receivers;
    Ticket lastTicket = 0;

    bool fromCache(const Job &job, const QFileInfo &file, PreviewPicture &picture)
    {
        QMutexLocker lock(&cacheMutex);
        const CacheEntry *entry = cache.object(job.path);
        // An entry serves only while the file's size and time are unchanged and its picture is
        // good enough for the box; otherwise the file is read again and the new entry replaces it.
        if (!entry || entry->size != file.size() || entry->modified != file.lastModified()
            || !entry->picture.covers(job.box))
            return false;
        // Copied under the lock, because the cache owns the entry and another thread's insert may
        // delete it.
        picture = entry->picture;
        return true;
    }

    void toCache(const Job &job, const QFileInfo &file, const PreviewPicture &picture)
    {
        QMutexLocker lock(&cacheMutex);
        // The cache takes ownership and may delete the entry at once if it exceeds the capacity. A
        // cost of at least 1 keeps even an empty picture from being free.
        cache.insert(job.path, new CacheEntry{file.size(), file.lastModified(), picture},
                     std::max<qsizetype>(1, picture.picture.sizeInBytes()));
    }
};

// One hardware thread gives 2 workers, four give 3 and sixteen give 4.
ThumbnailLoader &ThumbnailLoader::instance()
{
    // Enough threads to fill a screen quickly, few enough to leave the rest of the machine alone.
    static ThumbnailLoader loader(std::clamp(QThread::idealThreadCount() - 1, 2, 4));
    return loader;
}

ThumbnailLoader::ThumbnailLoader(int threads, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->maxWorkers = std::max(1, threads);
    d->pool.setMaxThreadCount(d->maxWorkers);
}

ThumbnailLoader::~ThumbnailLoader()
{
    {
        QMutexLocker lock(&d->mutex);
        d->stopping = true;
        d->queue.clear();
    }
    // Waits without the lock, which the workers need in order to finish. They use this object
    // until they end, so it must not go before them.
    d->pool.waitForDone();
}

ThumbnailLoader::Ticket ThumbnailLoader::request(const QString &path, const QSize &box, const void *group,
                                                 Answer answer)
{
    const Ticket ticket = ++d->lastTicket;
    d->receivers.insert(ticket, Receiver{group, std::move(answer)});

    QMutexLocker lock(&d->mutex);
    d->queue.push_back(Job{ticket, group, path, box});
    // Enough loops are running, and one of them will take the job: a loop ends only after finding
    // the queue empty under this same mutex.
    if (d->workers >= d->maxWorkers)
        return ticket;
    // Counted before the pool starts it, so that waitForIdle also waits for a loop that has not
    // begun.
    ++d->workers;
    lock.unlock();

    d->pool.start([this] {
        Private &p = *d;
        for (;;) {
            Job job;
            {
                QMutexLocker workerLock(&p.mutex);
                if (p.stopping || p.queue.empty()) {
                    if (--p.workers == 0)
                        p.idle.wakeAll();
                    return;
                }
                job = std::move(p.queue.front());
                p.queue.pop_front();
                ++p.running;
            }
            // The file's state is taken before it is read: a change while it is read makes the
            // cached picture out of date at once instead of hiding the change.
            const QFileInfo file(job.path);
            PreviewPicture picture;
            QString error;
            if (!p.fromCache(job, file, picture)) {
                if (loadPreviewPicture(job.path, job.box, picture, &error))
                    p.toCache(job, file, picture);
                else
                    picture = PreviewPicture();
            }
            const Ticket done = job.ticket;
            // Queued even for a cached picture, so an answer is never called from within request.
            QMetaObject::invokeMethod(
                this,
                [this, done, picture, error] {
                    const auto found = d->receivers.find(done);
                    if (found == d->receivers.end())
                        return;
                    // Taken out and erased before the call, since the answer may itself request or
                    // cancel and so change the hash.
                    const Answer answer = std::move(found->answer);
                    d->receivers.erase(found);
                    answer(picture, error);
                },
                Qt::QueuedConnection);
            QMutexLocker workerLock(&p.mutex);
            // Lowered only after the result is posted, so once all loops have ended every answer
            // is already in the event queue.
            --p.running;
        }
    });
    return ticket;
}

void ThumbnailLoader::prioritise(Ticket ticket)
{
    QMutexLocker lock(&d->mutex);
    const auto found = std::find_if(d->queue.begin(), d->queue.end(),
                                    [ticket](const Job &job) { return job.ticket == ticket; });
    if (found == d->queue.end() || found == d->queue.begin())
        return;
    // Moved out first, because changing the deque invalidates the iterator. With 1, 2, 3 waiting,
    // prioritising 3 gives 3, 1, 2. A job already taken by a worker is not found.
    Job job = std::move(*found);
    d->queue.erase(found);
    d->queue.push_front(std::move(job));
}

void ThumbnailLoader::cancel(Ticket ticket)
{
    // No receiver means that the ticket was answered or cancelled before, so no job needs looking
    // for.
    if (d->receivers.remove(ticket) == 0)
        return;
    QMutexLocker lock(&d->mutex);
    const auto found = std::find_if(d->queue.begin(), d->queue.end(),
                                    [ticket](const Job &job) { return job.ticket == ticket; });
    if (found != d->queue.end())
        d->queue.erase(found);
}

void ThumbnailLoader::cancelGroup(const void *group)
{
    // Dropping the receivers also silences jobs being read, which are no longer in the queue.
    for (auto it = d->receivers.begin(); it != d->receivers.end();) {
        if (it->group == group)
            it = d->receivers.erase(it);
        else
            ++it;
    }
    QMutexLocker lock(&d->mutex);
    d->queue.erase(std::remove_if(d->queue.begin(), d->queue.end(), [group](const Job &job) { return job.group == group; }),
                   d->queue.end());
}

void ThumbnailLoader::setCacheCapacity(qint64 bytes)
{
    QMutexLocker lock(&d->cacheMutex);
    // Lowering the capacity evicts entries at once; a negative value counts as 0, which keeps
    // nothing.
    d->cache.setMaxCost(qsizetype(std::max<qint64>(0, bytes)));
}

void ThumbnailLoader::clearCache()
{
    QMutexLocker lock(&d->cacheMutex);
    d->cache.clear();
}

int ThumbnailLoader::pendingCount() const
{
    QMutexLocker lock(&d->mutex);
    // Answers posted but not yet delivered are not counted.
    return int(d->queue.size()) + d->running;
}

void ThumbnailLoader::waitForIdle()
{
    {
        QMutexLocker lock(&d->mutex);
        // Checked in a loop, as a wait can wake without cause.
        while (d->workers > 0)
            d->idle.wait(&d->mutex);
    }
    // The waiting thread ran no event loop, so the posted answers are delivered here. This must be
    // the loader's thread. Requests made by those answers are not waited for.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

} // namespace imaging
