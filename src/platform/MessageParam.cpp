/*
 * Hands out a message parameter's stored value by type and renders it as short text. The typed
 * readers share valueOr, which tests which alternative the variant holds and falls back to a
 * default-constructed value, so a wrong guess neither throws nor converts. toString picks the
 * reader through kind(), which is the variant's index, so it depends on Kind and the variant
 * keeping one order.
 */
#include "platform/MessageParam.h"

namespace platform {
namespace {

template<class T>
T valueOr(const auto &variant)
{
    // get_if gives a null pointer on a type mismatch, where std::get would throw.
    if (const T *value = std::get_if<T>(&variant))
        return *value;
    return T();
}

} // namespace

qint64 MessageParam::toInteger() const
{
    return valueOr<qint64>(m_value);
}

QString MessageParam::toText() const
{
    return valueOr<QString>(m_value);
}

QStringList MessageParam::toTextList() const
{
    return valueOr<QStringList>(m_value);
}

QRect MessageParam::toRect() const
{
    return valueOr<QRect>(m_value);
}

QPoint MessageParam::toPoint() const
{
    return valueOr<QPoint>(m_value);
}

WindowHandle MessageParam::toWindow() const
{
    return valueOr<WindowHandle>(m_value);
}

ObjectRef MessageParam::toObject() const
{
    return valueOr<ObjectRef>(m_value);
}

QString MessageParam::toString() const
{
    switch (kind()) {
    case Kind::Empty:
        return QStringLiteral("-");
    case Kind::Integer:
        return QString::number(toInteger());
    case Kind::Text:
        return QLatin1Char('"') + toText() + QLatin1Char('"');
    case Kind::TextList:
        return QLatin1Char('[') + toTextList().join(QLatin1Char(',')) + QLatin1Char(']');
    case Kind::Rect: {
        const QRect r = toRect();
        return QString::asprintf("rect(%d,%d %dx%d)", r.x(), r.y(), r.width(), r.height());
    }
    case Kind::Point:
        return QString::asprintf("point(%d,%d)", toPoint().x(), toPoint().y());
    case Kind::Window:
        return QStringLiteral("window#%1").arg(toWindow().value());
    case Kind::Object: {
        const ObjectRef ref = toObject();
        // The token is printed even when the object is gone, so traces can still be matched.
        return QStringLiteral("object#%1%2").arg(ref.token()).arg(ref.isNull() ? QStringLiteral("(gone)") : QString());
    }
    }
    return {};
}

} // namespace platform
