#pragma once

#include "platform/Serializable.h"

#include <QString>

// Small stored values of the routine code: a double, a 32-bit integer and a text, each with a record of
// the value alone (no version word). The program writes none of them itself; an archive that names
// them creates them.

class CObDouble : public platform::Serializable
{
    LUMAXIS_SERIAL(CObDouble)
public:
    CObDouble() = default;
    explicit CObDouble(double value)
        : m_value(value)
    {
    }
    CObDouble &operator=(const CObDouble &other) = default;
    CObDouble(const CObDouble &other) = default;

    void serialize(platform::Archive &archive) override;

    double m_value = 0.0;
};

class CObLong : public platform::Serializable
{
    LUMAXIS_SERIAL(CObLong)
public:
    CObLong() = default;
    explicit CObLong(qint32 value)
        : m_value(value)
    {
    }
    CObLong &operator=(const CObLong &other) = default;
    CObLong(const CObLong &other) = default;

    void serialize(platform::Archive &archive) override;

    qint32 m_value = 0;
};

class CObString : public platform::Serializable
{
    LUMAXIS_SERIAL(CObString)
public:
    CObString() = default;
    explicit CObString(const QString &value)
        : m_value(value)
    {
    }
    CObString &operator=(const CObString &other) = default;
    CObString(const CObString &other) = default;

    void serialize(platform::Archive &archive) override;

    QString m_value;
};
