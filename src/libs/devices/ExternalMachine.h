#pragma once

#include <QString>

// One input device of the device list: a camera with optional stage, focus drive and objectives.
// The simulated microscope is the built-in one; its camera, stage and focus grow with their features.
class CExternalMachine
{
public:
    explicit CExternalMachine(QString name);
    virtual ~CExternalMachine();

    CExternalMachine(const CExternalMachine &) = delete;
    CExternalMachine &operator=(const CExternalMachine &) = delete;

    const QString &GetName() const { return m_name; }

private:
    QString m_name;
};
