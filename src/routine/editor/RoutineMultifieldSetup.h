#pragma once

#include "platform/Serializable.h"

#include <QString>
#include <QStringList>

// The multi-field setup of a routine: which steps form one field, how many fields a run over fields
// makes, whether each field is validated, and the counts, distances and units the setup page shows.
// The step list owns one; the routine file stores it, without a class tag, as its last record.
class CRoutineMultifieldSetup : public platform::Serializable
{
    LUMAXIS_SERIAL(CRoutineMultifieldSetup)
public:
    // The record version written.
    static constexpr qint32 RecordVersion = 7;

    // How further fields are made.
    enum Mode {
        ModeUntilStopped = 0, // go on until the operator says no
        ModeFixedNumber = 1,  // a fixed number of fields
        ModePattern = 2,      // every position of the current stage pattern
    };

    CRoutineMultifieldSetup() = default;
    CRoutineMultifieldSetup(const CRoutineMultifieldSetup &) = default;
    CRoutineMultifieldSetup &operator=(const CRoutineMultifieldSetup &) = default;

    // Writes version 7, or reads any version: fields a version does not carry keep their values.
    void serialize(platform::Archive &archive) override;

    // Every stored field, "key=value" in record order, for logs and tests.
    QStringList Dump() const;
    bool operator==(const CRoutineMultifieldSetup &other) const { return Dump() == other.Dump(); }

    qint32 m_nFieldCountX = 1;
    qint32 m_nFieldCountY = 1;
    qint32 m_nDistanceMode = 0;
    double m_dDistanceX = 1.0;
    double m_dDistanceY = 1.0;
    double m_dReservedDistance = 0.0;
    qint32 m_nReserved8 = 1;
    qint32 m_nReserved9 = 1;
    qint32 m_nSteppingKind = 0;
    double m_dCustomDistance = 0.0;
    qint32 m_nReserved12 = 1;
    bool m_bValidateEachField = false;
    qint32 m_nReserved14 = 1;
    qint32 m_nReserved15 = 1;
    qint32 m_nReserved16 = 0;
    qint32 m_nReserved17 = 0;
    QString m_strCustomDistanceUnit = QStringLiteral("mm");
    QString m_strDistanceUnit = QStringLiteral("mm");
    qint32 m_nReserved21 = 0;
    bool m_bUseCustomFieldCounts = false;
    qint32 m_nFixedNumberOfFields = 1;
    qint32 m_nCustomFieldCountX = 1;
    qint32 m_nCustomFieldCountY = 1;
    qint32 m_nStartStep = -1;
    qint32 m_nEndStep = -1;
    qint32 m_nMode = ModeUntilStopped;
};
