#pragma once

#include "libs/imaging/PreviewPicture.h"

#include <QObject>

#include <functional>
#include <memory>

namespace imaging {

// Loads thumbnail pictures on a few background threads, so that a window full of thumbnails never
// waits for a file. Requests are served first in, first out; a request can be moved to the front
// (it came into view) or dropped (its window went, or its folder was left). Finished pictures are
// kept in a cache by path, size and time of change of the file, so a folder shown again fills at
// once. Answers arrive on the user-interface thread through the event loop; an answer for a
// request that was dropped meanwhile is thrown away. Used from the user-interface thread only.
class ThumbnailLoader : public QObject
{
public:
    using Ticket = quint64;
    // What a request gets back: the picture, or a null picture and the reason it could not be read.
    using Answer = std::function<void(const PreviewPicture &picture, const QString &error)>;

    // The loader the thumbnail windows share; made on first use, on the user-interface thread.
    static ThumbnailLoader &instance();

    explicit ThumbnailLoader(int threads, QObject *parent = nullptr);
    ~ThumbnailLoader() override;

    // Queues the picture of the file at path, fitting box. `group` collects the requests of one
    // window of thumbnails, for cancelGroup. The answer is called once, later, unless the request
    // is cancelled first. Returns the request's ticket (never 0).
    Ticket request(const QString &path, const QSize &box, const void *group, Answer answer);
    // Moves a waiting request to the front of the queue; nothing for one that runs or ended.
    void prioritise(Ticket ticket);
    // Drops one request: it will not start, and an answer already on its way is thrown away.
    void cancel(Ticket ticket);
    // Drops every request of the group. Pictures being read at that moment finish on their
    // thread (they still go into the cache); nobody waits for them.
    void cancelGroup(const void *group);

    // Bytes of pictures the cache may hold; the oldest go first when it is full.
    void setCacheCapacity(qint64 bytes);
    void clearCache();

    // Requests waiting or being read.
    int pendingCount() const;
    // Waits until no request waits or runs, then delivers the answers that arrived. For tests and
    // benchmarks; the program never waits for pictures.
    void waitForIdle();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace imaging
