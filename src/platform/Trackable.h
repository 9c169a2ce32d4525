#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

namespace platform {

// Base of every object that may be referred to across a posted message, the clipboard or a drag:
// steps, measurements, images. Each object gets a token that is unique for the life of the process
// and never reused, so a reference held by a queued message can tell that its object is gone.
// Registration is guarded, so a trackable object may be made on a worker thread; references are
// resolved on the UI thread, where the objects are destroyed.
class Trackable
{
public:
    Trackable();
    // A copy is another object with its own identity.
    Trackable(const Trackable &other);
    Trackable &operator=(const Trackable &) { return *this; }
    virtual ~Trackable();

    quint64 trackingToken() const { return m_token; }

private:
    quint64 m_token;
};

// A weak reference to a trackable object: it holds only the object's token and reads as null once
// the object has been destroyed.
class ObjectRef
{
public:
    ObjectRef() = default;
    ObjectRef(const Trackable *object);

    // A reference from a number given out by token(); unknown and stale tokens read as null.
    static ObjectRef fromToken(quint64 token);

    // The token as text for clipboard and drag formats. The text names this process, so a text
    // published by another process, or kept from an earlier run, never resolves.
    QByteArray toTokenText() const;
    static ObjectRef fromTokenText(QByteArrayView text);

    quint64 token() const { return m_token; }
    Trackable *get() const;
    template<class T>
    T *as() const
    {
        return dynamic_cast<T *>(get());
    }
    bool isNull() const { return get() == nullptr; }

    friend bool operator==(const ObjectRef &a, const ObjectRef &b) { return a.m_token == b.m_token; }

private:
    quint64 m_token = 0;
};

} // namespace platform
