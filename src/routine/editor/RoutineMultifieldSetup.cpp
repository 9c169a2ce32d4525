/*
 * Stores and loads the multi-field setup record in versions up to 7, and lists its fields as text.
 * One chain of field calls serves both directions, so the order of the calls is the file format.
 * Later additions are guarded by the version that brought them in. Dump also carries the
 * comparison of two setups, which ties its list to the record's fields.
 */
#include "routine/editor/RoutineMultifieldSetup.h"

#include "platform/Archive.h"
#include "platform/RecordFields.h"

LUMAXIS_IMPLEMENT_SERIAL(CRoutineMultifieldSetup, platform::Serializable, 0)

void CRoutineMultifieldSetup::serialize(platform::Archive &archive)
{
    // Read into a copy, so a record cut short changes nothing.
    CRoutineMultifieldSetup read = *this;
    // Storing works on the object itself. Loading fills the copy, which begins with the present
    // values, so a field that an older record lacks keeps what it had.
    CRoutineMultifieldSetup &setup = archive.isStoring() ? *this : read;
    platform::RecordFields fields(archive);
    fields.longVersion(RecordVersion);
    // Moving or dropping a field here shifts all that follow and makes existing files unreadable.
    // A new field goes to the end, under a raised RecordVersion and its own since check.
    fields.field(setup.m_nFieldCountX).field(setup.m_nFieldCountY).field(setup.m_nDistanceMode);
    fields.field(setup.m_dDistanceX).field(setup.m_dDistanceY).field(setup.m_dReservedDistance);
    fields.field(setup.m_nReserved8).field(setup.m_nReserved9).field(setup.m_nSteppingKind);
    fields.field(setup.m_dCustomDistance).field(setup.m_nReserved12).field(setup.m_bValidateEachField);
    if (fields.since(2))
        fields.field(setup.m_nReserved14);
    if (fields.since(3))
        fields.field(setup.m_nReserved15).field(setup.m_nReserved16).field(setup.m_nReserved17);
    if (fields.since(4))
        fields.field(setup.m_strCustomDistanceUnit).field(setup.m_strDistanceUnit);
    if (fields.since(5)) {
        // The mode of versions 5 and 6, written as 0 since the mode has its own field at the end.
        qint32 legacyMode = 0;
        fields.field(legacyMode);
        // An older record with 1 in this place means ModeUntilStopped, and any other value
        // ModeFixedNumber. In version 7 the place is read but ignored, and the mode comes from the
        // last field.
        if (!fields.since(7))
            setup.m_nMode = legacyMode == 1 ? ModeUntilStopped : ModeFixedNumber;
        fields.field(setup.m_nReserved21).field(setup.m_bUseCustomFieldCounts).field(setup.m_nFixedNumberOfFields);
        fields.field(setup.m_nCustomFieldCountX).field(setup.m_nCustomFieldCountY);
    } else {
        // These versions knew no other unit.
        setup.m_strCustomDistanceUnit = QStringLiteral("mm");
        setup.m_strDistanceUnit = QStringLiteral("mm");
    }
    // A version 5 record leaves both steps as they were, which in a new object is -1 for unset.
    if (fields.since(6))
        fields.field(setup.m_nStartStep).field(setup.m_nEndStep);
    if (fields.since(7))
        fields.field(setup.m_nMode);
    // Reached only when no field threw, so a load takes effect as a whole or not at all.
    if (!fields.isStoring())
        *this = read;
}

// operator== compares these lists, so a field added to the record but not here would make
// differing setups count as equal.
QStringList CRoutineMultifieldSetup::Dump() const
{
    // Seventeen significant digits tell any two different finite doubles apart; with fewer, a
    // small change of a distance would escape operator==.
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
