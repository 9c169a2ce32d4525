/*
 * Gives devices their default behaviour: answering asynchronous operations, calibrating objectives
 * and zoom positions, offering menu items, and storing the calibration as one line of text.
 * Operations go through Answer, which hands a message and an optional state change to
 * DeviceAnswers; the state changes only on delivery. The pixel size is worked out on request from
 * the objective's value and the zoom factor, so no derived value can go stale. Changes to the
 * calibration call OnCalibrationChanged once the members hold the new values. Objectives come from
 * the camera but their calibrations are kept here, so the two lists can differ in length.
 */
#include "libs/devices/ExternalMachine.h"

#include "libs/devices/VideoInputUnit.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/util/NumberText.h"
#include "libs/util/Units.h"
#include "platform/MessageHub.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

QString number(double value)
{
    // 17 significant digits are enough to read the same double back, and the C locale writes a dot
    // as decimal point, which leaves the comma free to separate list items.
    return QLocale::c().toString(value, 'g', 17);
}

// On failure value becomes 0.0 instead of keeping what it held, so callers must look at the result
// first.
bool parseNumber(const QString &text, double &value)
{
    const std::optional<double> read = numbertext::Read(text, numbertext::Order::CFormOnly);
    value = read.value_or(0.0);
    return read.has_value();
}

// The unit inside the stored line: the characters that separate the line's fields (and '%', and
// line breaks, which the configuration file cannot hold) as %XX, so that any unit reads back.
// Stored units from before, which hold none of them, read the same.
QString escapeUnit(const QString &unit)
{
    QString escaped;
    for (const QChar c : unit) {
        // The percent sign is escaped too, or a unit that itself contains the text %3B would come
        // back with a semicolon.
        if (c == u'%' || c == u';' || c == u'=' || c == u'\n' || c == u'\r')
            escaped += QStringLiteral("%%1").arg(int(c.unicode()), 2, 16, QLatin1Char('0')).toUpper();
        else
            escaped += c;
    }
    return escaped;
}

// Decodes in a single pass, so a decoded percent sign is not read again: %253B gives %3B, not a
// semicolon. A percent sign without two hex digits after it is kept as plain text.
QString unescapeUnit(const QString &stored)
{
    const auto hex = [](QChar c) {
        return (c >= u'0' && c <= u'9') ? c.unicode() - u'0'
             : (c >= u'A' && c <= u'F') ? c.unicode() - u'A' + 10
             : (c >= u'a' && c <= u'f') ? c.unicode() - u'a' + 10 : -1;
    };
    QString unit;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        // An escape needs two characters after the percent sign; the bound is checked here once,
        // and the second digit is read only when the first was valid.
        const int high = i + 2 < stored.size() && stored[i] == u'%' ? hex(stored[i + 1]) : -1;
        const int low = high >= 0 ? hex(stored[i + 2]) : -1;
        if (low >= 0) {
            unit += QChar(char16_t(high * 16 + low));
            // Skips the two digits; the loop's own step takes care of the percent sign.
            i += 2;
        } else {
            unit += stored[i];
        }
    }
    return unit;
}

} // namespace

CDeviceUnit::~CDeviceUnit() = default;

CExternalMachine::CExternalMachine(QString name)
    : m_name(std::move(name))
    , m_answers(std::make_unique<DeviceAnswers>())
{
}

CExternalMachine::~CExternalMachine() = default;

// By default the device is stored under its display name; a device whose display name may vary
// needs an override to be found again.
QString CExternalMachine::GetKind() const
{
    return m_name;
}

void CExternalMachine::Answer(platform::WindowHandle listener, quint32 message, qint64 wParam, int delayMs,
                              std::function<void()> effect)
{
    // wParam is fixed when the operation starts, while effect runs on delivery. Without delay or
    // hold that is still inside this call; an answer that is dropped never runs its effect.
    // Effects may capture the device itself, because m_answers belongs to it and undelivered
    // answers go when it goes.
    m_answers->post(listener, message, delayMs, [wParam, effect = std::move(effect)] {
        if (effect)
            effect();
        return wParam;
    });
}

void CExternalMachine::InitDevice(platform::WindowHandle listener)
{
    // The flag changes with the answer, so while answers are held IsInitialized still tells the
    // old state.
    Answer(listener, devicemessages::DeviceInitialized, 0, 0, [this] { m_initialized = true; });
}

void CExternalMachine::CloseDevice(platform::WindowHandle listener)
{
    Answer(listener, devicemessages::DeviceClosed, 0, 0, [this] { m_initialized = false; });
}

void CExternalMachine::ClaimDevice(platform::WindowHandle listener)
{
    Answer(listener, devicemessages::DeviceClaimed);
}

void CExternalMachine::ReleaseDevice(platform::WindowHandle listener)
{
    Answer(listener, devicemessages::DeviceReleased);
}

void CExternalMachine::SetObjective(platform::WindowHandle listener, int index)
{
    // The camera is looked up and the index checked on delivery, against the objectives the camera
    // has at that moment.
    Answer(listener, devicemessages::ObjectiveChanged, 1, 0, [this, index] {
        if (CVideoInputUnit *camera = GetVideoInputUnit(); camera && index >= 0 && index < GetObjectiveCount())
            camera->SelectObjective(index);
    });
}

void CExternalMachine::SetZoomPosition(platform::WindowHandle listener, int index)
{
    Answer(listener, devicemessages::ZoomPositionChanged, 1, 0, [this, index] { SelectZoomPosition(index); });
}

// The base has nothing to move but answers all the same, so that a listener waiting for the
// message can go on. The other operations without an effect do likewise.
void CExternalMachine::Jog(platform::WindowHandle listener, int, int)
{
    Answer(listener, devicemessages::JogChanged);
}

void CExternalMachine::DriveFocus(platform::WindowHandle listener, int on)
{
    if (!on)
        Answer(listener, devicemessages::FocusDriveStopped);
}

void CExternalMachine::Autofocus(platform::WindowHandle listener, bool, int)
{
    // A device without autofocus finds nothing.
    Answer(listener, devicemessages::AutofocusEnded, HasAutofocus() ? 1 : 0);
}

void CExternalMachine::CalibrateObjective(platform::WindowHandle listener)
{
    Answer(listener, devicemessages::ObjectiveCalibrated);
}

void CExternalMachine::RunOperation(platform::WindowHandle listener, int)
{
    Answer(listener, devicemessages::OperationEnded);
}

void CExternalMachine::MoveTo(platform::WindowHandle listener, double, double)
{
    // Without a stage there is nowhere to go.
    Answer(listener, devicemessages::StageMoveEnded, 0);
}

void CExternalMachine::SetJogDirection(int, int)
{
}

void CExternalMachine::SetFocusDirection(int)
{
}

void CExternalMachine::ReadPosition(double &x, double &y, double &z) const
{
    x = 0.0;
    y = 0.0;
    z = 0.0;
}

void CExternalMachine::ApplyCalibration(CImageInfo *image) const
{
    if (!image)
        return;
    const double pixelSize = GetPixelSize();
    // An uncalibrated device reports -1 here. The image then gets pixels of size 1, which replaces
    // any unit and size it had before.
    if (pixelSize > 0.0) {
        image->SetUnit(GetCalibrationUnit());
        image->SetPixelSize(pixelSize);
    } else {
        image->SetUnit(QStringLiteral("pixels"));
        image->SetPixelSize(1.0);
    }
    image->SetXYRatio(GetXYRatio());
    QString objective;
    // Without an objective in place the index is -1 and the name is refused, so the image keeps
    // its magnification text. The zoom text below is written in either case, and is empty when
    // there are no zoom positions.
    if (GetObjectiveName(objective, GetCurrentObjective()))
        image->SetMagnification(objective);
    image->SetZoomText(GetZoomPositionName(GetCurrentZoomPosition()));
}

// A range of commands is asked for by its first number: 45043 stands for all objectives, while
// 45044 gets 0. Commands not listed here, such as CalibrateObjective, are offered only by a device
// that overrides this.
int CExternalMachine::SupportsCommand(int command) const
{
    namespace dc = devicecommands;
    if (command == dc::RestartDevices || command == dc::MagnificationCalibration || command == dc::XYRatioCalibration)
        return 1;
    if (command == dc::Autofocus)
        return HasAutofocus();
    // The unit getters are not const, hence the cast; the result is only compared with null.
    if (command == dc::FirstUnitSettings)
        return const_cast<CExternalMachine *>(this)->GetFirstUnit() ? 1 : 0;
    if (command == dc::SecondUnitSettings)
        return const_cast<CExternalMachine *>(this)->GetSecondUnit() ? 1 : 0;
    if (command == dc::FirstObjective)
        return GetObjectiveCount() > 0 ? 1 : 0;
    if (command == dc::FirstZoomPosition || command == dc::OpticalZoomCalibration)
        return GetZoomPositionCount() > 0 ? 1 : 0;
    if (command == dc::FirstCameraZoom)
        return GetCameraZoomCount() > 0 ? 1 : 0;
    return 0;
}

bool CExternalMachine::AddMenuItems(int command, QList<DeviceMenuItem> &items) const
{
    namespace dc = devicecommands;
    // The call is virtual, so a device that adds commands in SupportsCommand also gets their items
    // from the switch below. The base itself never reaches the CalibrateObjective case.
    if (!SupportsCommand(command))
        return false;
    const auto add = [&items](int id, const QString &text) { items.append(DeviceMenuItem{id, text, {}}); };
    switch (command) {
    case dc::RestartDevices:
        add(command, QStringLiteral("Restart input devices"));
        return true;
    case dc::MagnificationCalibration:
        add(command, QStringLiteral("Calibrate magnification..."));
        return true;
    case dc::XYRatioCalibration:
        add(command, QStringLiteral("Calibrate X/Y ratio..."));
        return true;
    case dc::OpticalZoomCalibration:
        add(command, QStringLiteral("Calibrate optical zoom..."));
        return true;
    case dc::Autofocus:
        add(command, QStringLiteral("Autofocus"));
        return true;
    case dc::CalibrateObjective:
        add(command, QStringLiteral("Calibrate objective"));
        return true;
    case dc::FirstUnitSettings:
    case dc::SecondUnitSettings: {
        CDeviceUnit *unit = command == dc::FirstUnitSettings ? const_cast<CExternalMachine *>(this)->GetFirstUnit()
                                                         : const_cast<CExternalMachine *>(this)->GetSecondUnit();
        // unit is used without a check because SupportsCommand refuses the command when the unit
        // is null; an override of it must keep to that.
        add(command, QStringLiteral("%1 settings...").arg(unit->GetName()));
        return true;
    }
    case dc::FirstObjective: {
        // The cap keeps the numbers inside their range: 21 objectives take 45043 to 45063, and one
        // more would get 45064, the first camera zoom command.
        const int count = std::min(GetObjectiveCount(), dc::RangeSize);
        for (int i = 0; i < count; ++i) {
            QString name;
            GetObjectiveName(name, i);
            add(dc::FirstObjective + i, name);
        }
        return count > 0;
    }
    case dc::FirstZoomPosition: {
        const int count = std::min(GetZoomPositionCount(), dc::RangeSize);
        // Zoom positions go into a submenu, which has id 0, whereas objectives are added straight
        // to the menu. The submenu is appended only when it has entries.
        DeviceMenuItem zoom{0, QStringLiteral("Optical zoom"), {}};
        for (int i = 0; i < count; ++i)
            zoom.items.append(DeviceMenuItem{dc::FirstZoomPosition + i, GetZoomPositionName(i), {}});
        if (count > 0)
            items.append(zoom);
        return count > 0;
    }
    case dc::FirstCameraZoom: {
        // Capped like the objectives: index 21 would give 45085, the first optical zoom position.
        // The texts count from 1, so index 0 reads "Position 1".
        const int count = std::min(GetCameraZoomCount(), dc::RangeSize);
        DeviceMenuItem zoom{0, QStringLiteral("Camera zoom"), {}};
        for (int i = 0; i < count; ++i)
            zoom.items.append(DeviceMenuItem{dc::FirstCameraZoom + i, QStringLiteral("Position %1").arg(i + 1), {}});
        if (count > 0)
            items.append(zoom);
        return count > 0;
    }
    default:
        return false;
    }
}

int CExternalMachine::GetObjectiveCount() const
{
    auto *camera = const_cast<CExternalMachine *>(this)->GetVideoInputUnit();
    return camera ? camera->GetObjectiveCount() : 0;
}

int CExternalMachine::GetCurrentObjective() const
{
    auto *camera = const_cast<CExternalMachine *>(this)->GetVideoInputUnit();
    // A camera without objectives counts as no camera here, so its index is not mistaken for a
    // valid one.
    if (!camera || camera->GetObjectiveCount() <= 0)
        return -1;
    return camera->GetObjectiveIndex();
}

// name is left untouched when the result is false.
bool CExternalMachine::GetObjectiveName(QString &name, int index) const
{
    auto *camera = const_cast<CExternalMachine *>(this)->GetVideoInputUnit();
    if (!camera || index < 0 || index >= camera->GetObjectiveCount())
        return false;
    name = camera->GetObjectiveName(index);
    return true;
}

CExternalMachine::ObjectiveInfo CExternalMachine::GetObjectiveInfo(int index) const
{
    ObjectiveInfo info;
    // The calibration list can be shorter than the camera's list, for instance before anything was
    // stored, so both bounds are checked. Otherwise the calibration stays -1.
    if (index >= 0 && index < GetObjectiveCount() && std::size_t(index) < m_objectiveCalibrations.size())
        info.calibration = m_objectiveCalibrations[std::size_t(index)];
    return info;
}

bool CExternalMachine::StoreObjectiveCalibration(double unitsPerPixel, const QString &unit)
{
    const int index = GetCurrentObjective();
    // A blank unit is refused because RestoreCalibration rejects one too, and the saved line could
    // not be read back.
    if (index < 0 || !Units::IsValidCalibration(unitsPerPixel) || unit.trimmed().isEmpty())
        return false;
    // New places are filled with -1, uncalibrated, and a longer list is not cut. With four
    // objectives and an empty list, storing 0.5 for index 2 gives -1, -1, 0.5, -1.
    if (m_objectiveCalibrations.size() < std::size_t(GetObjectiveCount()))
        m_objectiveCalibrations.resize(std::size_t(GetObjectiveCount()), -1.0);
    // Every objective's value is in the one unit of the device, so a change of unit rescales the
    // others only when both units are known lengths; the caller passes the device's unit as a rule.
    m_objectiveCalibrations[std::size_t(index)] = unitsPerPixel;
    m_calibrationUnit = unit;
    OnCalibrationChanged();
    return true;
}

double CExternalMachine::GetPixelSize() const
{
    const double objective = GetObjectiveInfo(GetCurrentObjective()).calibration;
    const double zoom = GetCurrentZoomFactor();
    // Both values are checked before dividing, since two uncalibrated values of -1 would otherwise
    // give a believable size of 1. An objective at 0.5 with zoom factor 2 gives 0.25 per pixel.
    if (!Units::IsValidCalibration(objective) || !Units::IsValidCalibration(zoom))
        return -1.0;
    return objective / zoom;
}

QString CExternalMachine::GetZoomPositionName(int index) const
{
    if (index < 0 || index >= GetZoomPositionCount())
        return {};
    return m_zoomPositions[std::size_t(index)].name;
}

int CExternalMachine::GetCurrentZoomPosition() const
{
    return m_zoomPositions.empty() ? -1 : m_currentZoom;
}

int CExternalMachine::GetDefaultZoomPosition() const
{
    return m_zoomPositions.empty() ? -1 : m_defaultZoom;
}

bool CExternalMachine::SelectZoomPosition(int index)
{
    if (index < 0 || index >= GetZoomPositionCount())
        return false;
    // Only the current position changes; the default one stays as SetZoomPositions set it.
    // OnCalibrationChanged is called even when index was already current.
    m_currentZoom = index;
    OnCalibrationChanged();
    return true;
}

double CExternalMachine::GetZoomCalibration(int index) const
{
    if (index < 0 || index >= GetZoomPositionCount())
        return -1.0;
    return m_zoomPositions[std::size_t(index)].factor;
}

double CExternalMachine::GetCurrentZoomFactor() const
{
    // Factor 1 leaves the objective's value unchanged in GetPixelSize; -1 would make each device
    // without optical zoom look uncalibrated.
    if (m_zoomPositions.empty())
        return 1.0;
    return GetZoomCalibration(m_currentZoom);
}

bool CExternalMachine::StoreZoomCalibration(int index, double factor)
{
    if (index < 0 || index >= GetZoomPositionCount() || !Units::IsValidCalibration(factor))
        return false;
    m_zoomPositions[std::size_t(index)].factor = factor;
    OnCalibrationChanged();
    return true;
}

bool CExternalMachine::StoreXYRatio(double ratio)
{
    // RestoreCalibration applies the same check, so a ratio accepted here is accepted again when
    // read back.
    if (!Units::IsValidCalibration(ratio))
        return false;
    m_xyRatio = ratio;
    OnCalibrationChanged();
    return true;
}

void CExternalMachine::SetZoomPositions(std::vector<ZoomPosition> positions, int defaultIndex)
{
    m_zoomPositions = std::move(positions);
    const int count = GetZoomPositionCount();
    // The empty list is handled apart because std::clamp needs a lower bound no greater than the
    // upper one. With three positions a default of 5 becomes 2. OnCalibrationChanged is not called
    // here.
    m_defaultZoom = count == 0 ? -1 : std::clamp(defaultIndex, 0, count - 1);
    m_currentZoom = m_defaultZoom;
}

// One line: "unit=<u>;xy=<r>;obj=<c0>,<c1>,...;zoom=<f0>,<f1>,...;pos=<current>". Numbers in the C
// locale; the unit escaped (escapeUnit).
QString CExternalMachine::SaveCalibration() const
{
    // Uncalibrated objectives are written as -1 and not left out, because a value's place in the
    // list is its objective's index.
    QStringList objectives;
    for (double value : m_objectiveCalibrations)
        objectives << number(value);
    QStringList zooms;
    for (const ZoomPosition &position : m_zoomPositions)
        zooms << number(position.factor);
    // An escaped unit holds '%' and digits: joined, never filled into placeholders.
    QStringList fields{QStringLiteral("unit=") + escapeUnit(m_calibrationUnit), QStringLiteral("xy=") + number(m_xyRatio),
                       QStringLiteral("obj=") + objectives.join(QLatin1Char(',')),
                       QStringLiteral("zoom=") + zooms.join(QLatin1Char(',')),
                       QStringLiteral("pos=") + QString::number(m_currentZoom)};
    // The device's own fields are joined as they are, so they must not contain a semicolon, which
    // would split them on reading.
    fields << SaveSettingsFields();
    return fields.join(QLatin1Char(';'));
}

// Works on copies and assigns them only after each check has passed. A key missing from the text
// keeps its present value. RestoreSettingsFields runs before the assignments, so an override still
// sees the old calibration.
bool CExternalMachine::RestoreCalibration(const QString &text)
{
    QString unit = m_calibrationUnit;
    double xyRatio = m_xyRatio;
    std::vector<double> objectives = m_objectiveCalibrations;
    std::vector<ZoomPosition> zooms = m_zoomPositions;
    int current = m_currentZoom;

    // A stored value is a positive length or factor, or -1 for uncalibrated.
    auto readList = [](const QString &value, std::vector<double> &out) {
        out.clear();
        // Empty items are skipped, so "obj=", the form saved when there are no calibrations, reads
        // as an empty list and not as damage.
        for (const QString &item : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            double number = 0.0;
            if (!parseNumber(item, number) || (!Units::IsValidCalibration(number) && number != -1.0))
                return false;
            out.push_back(number);
        }
        return true;
    };

    QMap<QString, QString> deviceFields;
    for (const QString &field : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int equals = field.indexOf(QLatin1Char('='));
        // Refuses a field without an equals sign (-1) and one with an empty key (0). Only the
        // first equals sign separates, so a device's value may contain more of them.
        if (equals <= 0)
            return false;
        const QString key = field.left(equals);
        const QString value = field.mid(equals + 1);
        if (key == QLatin1String("unit")) {
            unit = unescapeUnit(value);
            if (unit.trimmed().isEmpty())
                return false;
        } else if (key == QLatin1String("xy")) {
            if (!parseNumber(value, xyRatio) || !Units::IsValidCalibration(xyRatio))
                return false;
        } else if (key == QLatin1String("obj")) {
            if (!readList(value, objectives))
                return false;
        } else if (key == QLatin1String("zoom")) {
            std::vector<double> factors;
            // The device decides how many zoom positions it has; a stored list of another length
            // belongs to other hardware and is not applied.
            if (!readList(value, factors))
                return false;
            if (factors.size() == zooms.size())
                for (std::size_t i = 0; i < factors.size(); ++i)
                    zooms[i].factor = factors[i];
        } else if (key == QLatin1String("pos")) {
            bool ok = false;
            current = value.toInt(&ok);
            if (!ok)
                return false;
        } else {
            // Keys unknown here go to the device to judge, and the base RestoreSettingsFields
            // accepts them all. If a key is repeated, the last value counts.
            deviceFields.insert(key, value);
        }
    }
    // The device takes its own settings last, all or none, so that a damaged line changes nothing.
    if (!RestoreSettingsFields(deviceFields))
        return false;
    // A position the device does not have is no damage: with three positions, pos=7 selects the
    // default one.
    if (!zooms.empty() && (current < 0 || current >= int(zooms.size())))
        current = m_defaultZoom;
    m_calibrationUnit = unit;
    m_xyRatio = xyRatio;
    m_objectiveCalibrations = std::move(objectives);
    m_zoomPositions = std::move(zooms);
    // Without zoom positions the stored number is dropped for -1, the value SetZoomPositions also
    // uses for an empty list.
    m_currentZoom = m_zoomPositions.empty() ? -1 : current;
    OnCalibrationChanged();
    return true;
}
