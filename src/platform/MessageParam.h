#pragma once

#include "platform/Trackable.h"
#include "platform/WindowHandle.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <concepts>
#include <variant>

namespace platform {

// One parameter of a window message: a typed value, never a raw address. Objects travel as weak
// references, so a handler that runs after the object is gone reads null instead of freed memory.
// A handler that answers with an object returns its token (ObjectRef::token) and the sender
// resolves it with ObjectRef::fromToken.
class MessageParam
{
public:
    enum class Kind { Empty, Integer, Text, TextList, Rect, Point, Window, Object };

    MessageParam() = default;
    template<std::integral T>
    MessageParam(T value)
        : m_value(qint64(value))
    {
    }
    MessageParam(const QString &text)
        : m_value(text)
    {
    }
    MessageParam(const QStringList &texts)
        : m_value(texts)
    {
    }
    MessageParam(const QRect &rect)
        : m_value(rect)
    {
    }
    MessageParam(const QPoint &point)
        : m_value(point)
    {
    }
    MessageParam(WindowHandle window)
        : m_value(window)
    {
    }
    MessageParam(const ObjectRef &object)
        : m_value(object)
    {
    }
    MessageParam(const Trackable *object)
        : m_value(ObjectRef(object))
    {
    }

    Kind kind() const { return Kind(m_value.index()); }
    bool isEmpty() const { return kind() == Kind::Empty; }

    // Each reader gives an empty value (0, "", null) when the parameter holds another kind.
    qint64 toInteger() const;
    QString toText() const;
    QStringList toTextList() const;
    QRect toRect() const;
    QPoint toPoint() const;
    WindowHandle toWindow() const;
    ObjectRef toObject() const;
    template<class T>
    T *object() const
    {
        return toObject().template as<T>();
    }

    // A short readable form for traces and test failures.
    QString toString() const;

    friend bool operator==(const MessageParam &a, const MessageParam &b) { return a.m_value == b.m_value; }

private:
    // The order matches Kind.
    std::variant<std::monostate, qint64, QString, QStringList, QRect, QPoint, WindowHandle, ObjectRef> m_value;
};

} // namespace platform
