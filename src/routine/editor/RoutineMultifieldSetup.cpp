#include "routine/editor/RoutineMultifieldSetup.h"

#include "platform/Archive.h"

LUMAXIS_IMPLEMENT_SERIAL(CRoutineMultifieldSetup, platform::Serializable, 0)

void CRoutineMultifieldSetup::serialize(platform::Archive &archive)
{
    if (archive.isStoring()) {
        archive.writeLong(RecordVersion);
        archive.writeLong(m_nFieldCountX);
        archive.writeLong(m_nFieldCountY);
        archive.writeLong(m_nDistanceMode);
        archive.writeDouble(m_dDistanceX);
        archive.writeDouble(m_dDistanceY);
        archive.writeDouble(m_dReservedDistance);
        archive.writeLong(m_nReserved8);
        archive.writeLong(m_nReserved9);
        archive.writeLong(m_nSteppingKind);
        archive.writeDouble(m_dCustomDistance);
        archive.writeLong(m_nReserved12);
        archive.writeBool(m_bValidateEachField);
        archive.writeLong(m_nReserved14);
        archive.writeLong(m_nReserved15);
        archive.writeLong(m_nReserved16);
        archive.writeLong(m_nReserved17);
        archive.writeString(m_strCustomDistanceUnit);
        archive.writeString(m_strDistanceUnit);
        archive.writeLong(0); // the legacy mode word; the mode follows at the end
        archive.writeLong(m_nReserved21);
        archive.writeBool(m_bUseCustomFieldCounts);
        archive.writeLong(m_nFixedNumberOfFields);
        archive.writeLong(m_nCustomFieldCountX);
        archive.writeLong(m_nCustomFieldCountY);
        archive.writeLong(m_nStartStep);
        archive.writeLong(m_nEndStep);
        archive.writeLong(m_nMode);
        return;
    }

    // Read into a copy, so a record cut short changes nothing.
    CRoutineMultifieldSetup read = *this;
    const qint32 version = archive.readLong();
    read.m_nFieldCountX = archive.readLong();
    read.m_nFieldCountY = archive.readLong();
    read.m_nDistanceMode = archive.readLong();
    read.m_dDistanceX = archive.readDouble();
    read.m_dDistanceY = archive.readDouble();
    read.m_dReservedDistance = archive.readDouble();
    read.m_nReserved8 = archive.readLong();
    read.m_nReserved9 = archive.readLong();
    read.m_nSteppingKind = archive.readLong();
    read.m_dCustomDistance = archive.readDouble();
    read.m_nReserved12 = archive.readLong();
    read.m_bValidateEachField = archive.readBool();
    if (version >= 2)
        read.m_nReserved14 = archive.readLong();
    if (version >= 3) {
        read.m_nReserved15 = archive.readLong();
        read.m_nReserved16 = archive.readLong();
        read.m_nReserved17 = archive.readLong();
    }
    if (version >= 4) {
        read.m_strCustomDistanceUnit = archive.readString();
        read.m_strDistanceUnit = archive.readString();
    }
    if (version < 5) {
        // These versions knew no other unit.
        read.m_strCustomDistanceUnit = QStringLiteral("mm");
        read.m_strDistanceUnit = QStringLiteral("mm");
        *this = read;
        return;
    }
    const qint32 legacyMode = archive.readLong();
    read.m_nMode = legacyMode == 1 ? ModeUntilStopped : ModeFixedNumber;
    read.m_nReserved21 = archive.readLong();
    read.m_bUseCustomFieldCounts = archive.readBool();
    read.m_nFixedNumberOfFields = archive.readLong();
    read.m_nCustomFieldCountX = archive.readLong();
    read.m_nCustomFieldCountY = archive.readLong();
    if (version >= 6) {
        read.m_nStartStep = archive.readLong();
        read.m_nEndStep = archive.readLong();
    }
    if (version >= 7)
        read.m_nMode = archive.readLong();
    *this = read;
}

QStringList CRoutineMultifieldSetup::Dump() const
{
    const auto number = [](double value) { return QString::number(value, 'g', 17); };
    return {
        QStringLiteral("fieldCountX=%1").arg(m_nFieldCountX),
        QStringLiteral("fieldCountY=%1").arg(m_nFieldCountY),
        QStringLiteral("distanceMode=%1").arg(m_nDistanceMode),
        QStringLiteral("distanceX=%1").arg(number(m_dDistanceX)),
        QStringLiteral("distanceY=%1").arg(number(m_dDistanceY)),
        QStringLiteral("reservedDistance=%1").arg(number(m_dReservedDistance)),
        QStringLiteral("reserved8=%1").arg(m_nReserved8),
        QStringLiteral("reserved9=%1").arg(m_nReserved9),
        QStringLiteral("steppingKind=%1").arg(m_nSteppingKind),
        QStringLiteral("customDistance=%1").arg(number(m_dCustomDistance)),
        QStringLiteral("reserved12=%1").arg(m_nReserved12),
        QStringLiteral("validateEachField=%1").arg(int(m_bValidateEachField)),
        QStringLiteral("reserved14=%1").arg(m_nReserved14),
        QStringLiteral("reserved15=%1").arg(m_nReserved15),
        QStringLiteral("reserved16=%1").arg(m_nReserved16),
        QStringLiteral("reserved17=%1").arg(m_nReserved17),
        QStringLiteral("customDistanceUnit=%1").arg(m_strCustomDistanceUnit),
        QStringLiteral("distanceUnit=%1").arg(m_strDistanceUnit),
        QStringLiteral("reserved21=%1").arg(m_nReserved21),
        QStringLiteral("useCustomFieldCounts=%1").arg(int(m_bUseCustomFieldCounts)),
        QStringLiteral("fixedNumberOfFields=%1").arg(m_nFixedNumberOfFields),
        QStringLiteral("customFieldCountX=%1").arg(m_nCustomFieldCountX),
        QStringLiteral("customFieldCountY=%1").arg(m_nCustomFieldCountY),
        QStringLiteral("startStep=%1").arg(m_nStartStep),
        QStringLiteral("endStep=%1").arg(m_nEndStep),
        QStringLiteral("mode=%1").arg(m_nMode),
    };
}
