#include "platform/Trackable.h"

#include <QHash>
#include <QMutex>
#include <QRandomGenerator>

namespace platform {
namespace {

constexpr char tokenTextPrefix[] = "lumaxis-object:";

struct Registry
{
    QMutex mutex;
    QHash<quint64, Trackable *> objects;
    quint64 lastToken = 0;
};

// Never destroyed: objects that Qt deletes during its own teardown after main (data left on the
// clipboard among them) still leave it safely.
Registry &registry()
{
    static Registry *const instance = new Registry;
    return *instance;
}

quint64 enter(Trackable *object)
{
    Registry &r = registry();
    const QMutexLocker lock(&r.mutex);
    const quint64 token = ++r.lastToken;
    r.objects.insert(token, object);
    return token;
}

// Drawn once per process; it tells this process's token texts from any other's.
quint64 processKey()
{
    static const quint64 key = QRandomGenerator::system()->generate64();
    return key;
}

} // namespace

Trackable::Trackable()
    : m_token(enter(this))
{
}

Trackable::Trackable(const Trackable &)
    : m_token(enter(this))
{
}

Trackable::~Trackable()
{
    Registry &r = registry();
    const QMutexLocker lock(&r.mutex);
    r.objects.remove(m_token);
}

ObjectRef::ObjectRef(const Trackable *object)
    : m_token(object ? object->trackingToken() : 0)
{
}

ObjectRef ObjectRef::fromToken(quint64 token)
{
    ObjectRef ref;
    ref.m_token = token;
    return ref;
}

Trackable *ObjectRef::get() const
{
    if (m_token == 0)
        return nullptr;
    Registry &r = registry();
    const QMutexLocker lock(&r.mutex);
    return r.objects.value(m_token, nullptr);
}

QByteArray ObjectRef::toTokenText() const
{
    if (m_token == 0)
        return {};
    return tokenTextPrefix + QByteArray::number(processKey(), 16) + ':' + QByteArray::number(m_token);
}

ObjectRef ObjectRef::fromTokenText(QByteArrayView text)
{
    const QByteArrayView prefix(tokenTextPrefix);
    if (!text.startsWith(prefix))
        return {};
    const QByteArrayView rest = text.sliced(prefix.size());
    const qsizetype colon = rest.indexOf(':');
    if (colon <= 0)
        return {};
    bool keyOk = false;
    bool tokenOk = false;
    const QByteArrayView keyText = rest.first(colon);
    const QByteArrayView tokenText = rest.sliced(colon + 1);
    const quint64 key = keyText.toULongLong(&keyOk, 16);
    const quint64 token = tokenText.toULongLong(&tokenOk, 10);
    // Only the exact form this process writes is accepted: no signs, blanks or leading zeros.
    if (!keyOk || !tokenOk || key != processKey() || token == 0
        || QByteArray::number(key, 16) != keyText || QByteArray::number(token) != tokenText)
        return {};
    return fromToken(token);
}

} // namespace platform
