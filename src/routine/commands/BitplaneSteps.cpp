/*
 * Runs bitplane operations on the current view as routine steps and edits their values. Registered
 * operations share one class, CRegisteredBitplaneCmd, which takes its name, record, dialog and
 * call from the registration; the others have classes of their own. Apart from the burn-in,
 * execution goes through bitplanesteps::RunOnView, which takes the view's planes and image, calls
 * back the step's RunBitplaneOperation, updates what is shown and posts the answer. The burn-in
 * follows a similar path of its own because it changes the image and not the planes.
 */
#include "routine/commands/BitplaneSteps.h"

#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/bitplanes/PlaneOperations.h"
#include "libs/bitplanes/widgets/BitplaneOpDlgs.h"
#include "libs/bitplanes/widgets/BitplaneOperations.h"
#include "libs/imaging/BitplaneOperationRegistry.h"
#include "libs/imaging/BitplaneOperators.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/util/SettingsValues.h"
#include "platform/Archive.h"
#include "platform/Prompts.h"
#include "platform/RecordFields.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "routine/commands/StepCatalogue.h"
#include "routine/commands/StepProgress.h"
#include "routine/commands/StepProtocol.h"
#include "routine/commands/StepServices.h"
#include "view/ShowBitplanesDlg.h"

#include <memory>

namespace {

using bitplaneoperations::BitplaneOperation;
using bitplaneoperations::PlaneBit;
using bitplaneoperations::RecordField;
using bitplaneoperations::RecordLevel;
using Dlg = CBitplaneOperatorDlg;

// The edit of a step on the view's planes, window and image; without a view it is cancelled.
template <class Step>
void editOnView(Step &step)
{
    // The view is looked up at the moment of the edit, and its buffer and image are passed on as
    // they are.
    IStepView *view = StepServices::View();
    const int result =
        view ? step.EditInteractively(view->GetBitplaneBuffer(), view->GetWindow(), view->GetImage()) : 0;
    // EndEdit is called without a view too, so the edit is ended in that case as well. Only a
    // result of 1 counts as accepted.
    step.EndEdit(result == 1, 0);
}

QString text(int id)
{
    return platform::loadString(id);
}

QString name(int index)
{
    return bitplanesteps::PlaneName(index);
}

// Runs a dialog through the prompts; true on OK.
bool runDialog(QDialog &dialog)
{
    return platform::Prompts::current().runDialog(dialog) == QDialog::Accepted;
}

void showPlanes(CBitplaneBuffer &buffer, int mask)
{
    // A mask of 0 leaves the selection alone; otherwise the lower 16 bits, one for each bitplane,
    // are added to what is already shown.
    if (mask != 0)
        buffer.AddBitplanesToSelection(mask & 0xFFFF);
}

// A failure carries its reason to the step list, which tells the operator.
void postResult(platform::WindowHandle notify, bool done, const QString &reason)
{
    if (done)
        platform::MessageHub::instance().post(notify, stepprotocol::CmdCompleted(), qint64(0), qint64(0));
    else
        stepprotocol::PostCmdCancelled(notify, reason);
}

// The registration a class of its own takes its name, dialog and call from.
const BitplaneOperation &registrationOf(const char *stepClass)
{
    // The name must be that of a registration, letter for letter. Q_ASSERT normally checks this in
    // debug builds alone, and the pointer is dereferenced next.
    const BitplaneOperation *operation = bitplaneoperations::ForStepClass(stepClass);
    Q_ASSERT(operation);
    return *operation;
}

// The steps' classes of the registered operations: made as each operation registers, whichever of the
// two comes first at start-up. The classes of their own are registered by their source below.
const bool bitplaneStepClassesMade = [] {
    // The constant exists for its initialiser, which runs the lambda during static initialisation;
    // its value carries no information.
    bitplaneoperations::ForEach([](const BitplaneOperation &operation) {
        // An operation without a class name offers no step. One marked stepOfItsOwn has its class
        // elsewhere, and making a second class under the same name here would compete with it.
        if (!operation.step.className || operation.stepOfItsOwn)
            return;
        // The factory keeps a reference to the operation and is called long after this loop, so a
        // registration must live as long as steps can be made from it.
        stepcatalogue::MakeStepClass(operation.step.className, operation.step.base, operation.step.paletteRank,
                                     [&operation](const platform::ClassInfo &info) -> std::unique_ptr<CCmdObject> {
                                         return std::make_unique<CRegisteredBitplaneCmd>(operation, info);
                                     });
    });
    return true;
}();

} // namespace

namespace bitplanesteps {

QString PlaneName(int index)
{
    IStepShell *shell = StepServices::Shell();
    // Without a shell the names are empty, and the texts built from them simply lack the names.
    return shell ? shell->GetBitplaneDisplayName(index) : QString();
}

// On false the cancellation has already been posted, so the caller returns without an answer of
// its own; taken may then be partly filled and is not to be used.
bool TakeViewPlanes(platform::WindowHandle notify, ViewPlanes &taken)
{
    static const QString noImage = QStringLiteral("There is no image with bitplanes to work on.");
    taken.view = StepServices::View();
    if (!taken.view) {
        stepprotocol::PostCmdCancelled(notify, noImage);
        return false;
    }
    // The buffer and the image are fetched after Freeze, so the pointers are the ones the view
    // holds from then on.
    taken.view->Freeze(1, 0);
    taken.planes = taken.view->GetBitplaneBuffer();
    taken.image = taken.view->GetImage();
    if (!taken.planes || !taken.image) {
        stepprotocol::PostCmdCancelled(notify, noImage);
        return false;
    }
    return true;
}

void RunOnView(const CCmdObject &step, const IBitplaneOperation &operation, platform::WindowHandle notify)
{
    ViewPlanes taken;
    if (!TakeViewPlanes(notify, taken))
        return;
    StepProgress progress(step, taken.image);
    // Planes to hide leave the selection before the run and result planes join it afterwards, so a
    // plane in both sets ends up shown.
    taken.planes->RemoveBitplanesFromSelection(operation.GetHiddenBitplanes() & 0xFFFF);
    QString refusal;
    // The operation sees the planes through the operators that RunOnPlanes provides. Its result of
    // 0 stands for a refusal, and refusal receives the reason that is posted with the
    // cancellation.
    const bool done = planeoperations::RunOnPlanes(
        *taken.planes, taken.image,
        [&](CBitplaneOperators &operators) { return operation.RunBitplaneOperation(operators, *taken.image); }, refusal);
    // The result planes are shown and the view is redrawn whether or not the operation succeeded;
    // only the answer posted last depends on done.
    showPlanes(*taken.planes, operation.GetResultBitplanes());
    taken.view->UpdateDisplay();
    postResult(notify, done, refusal);
}

} // namespace bitplanesteps

LUMAXIS_IMPLEMENT_STEP(CCmdBitplaneBurnInImage, CMilCmdObject, 0, 590)
LUMAXIS_IMPLEMENT_STEP(CCmdClearBitplanes, CMilCmdObject, 0, 580)
LUMAXIS_IMPLEMENT_STEP(CCmdMoveByFeatureSize, CMilCmdObject, 0, 700)
LUMAXIS_IMPLEMENT_STEP(CCmdClearByFeatureSize, CCmdMoveByFeatureSize, 0, 710)

// ---- Registered operations

CRegisteredBitplaneCmd::CRegisteredBitplaneCmd(const BitplaneOperation &operation, const platform::ClassInfo &info)
    : CMilCmdObject(registration::StepName(operation.step), QString(), 0)
    , m_operation(operation)
    , m_info(info)
    , m_values(bitplaneoperations::DefaultValues(operation))
{
}

const platform::ClassInfo &CRegisteredBitplaneCmd::classInfo() const
{
    // One C++ class stands for many step classes, so the information comes from the factory per
    // object instead of from a static of the class.
    return m_info;
}

void CRegisteredBitplaneCmd::serialize(platform::Archive &archive)
{
    CMilCmdObject::serialize(archive);
    const bool loading = !archive.isStoring();
    // The registration dictates the layout: the levels follow one another in the archive, each
    // with its own version number, and the fields within a level keep their order. Changing either
    // in a registration changes the stored format.
    for (const RecordLevel &level : m_operation.record) {
        platform::RecordFields fields = Fields(archive);
        fields.version(level.version);
        for (const RecordField &field : level.fields) {
            // A field with parts is stored as consecutive values, one for each part, and its own
            // key is then only a label for Dump. A field without parts is a single value under its
            // key.
            const std::vector<const char *> keys =
                field.parts.empty() ? std::vector<const char *>{field.key} : field.parts;
            for (const char *key : keys) {
                // The pointer is used unchecked, so a key named in the record must also be among
                // the operation's default values.
                registration::Value *value = m_values.find(key);
                // A field added with version 2 is absent from a version 1 record. On loading it
                // takes the registration's default for old records, or keeps its present value if
                // keptWhenAbsent is set; nothing is read from the archive for it.
                if (!fields.since(field.since)) {
                    // An older record ends before it.
                    if (loading && !field.keptWhenAbsent) {
                        value->number = field.number;
                        value->real = field.real;
                    }
                    continue;
                }
                // Doubles live in the real member of a value; other field types go through number.
                // Dump makes the same choice.
                if (field.type == RecordField::Type::Double)
                    fields.field(value->real);
                else
                    fields.field(value->number);
            }
        }
    }
}

QStringList CRegisteredBitplaneCmd::Dump() const
{
    QStringList lines = CMilCmdObject::Dump();
    for (const RecordLevel &level : m_operation.record) {
        for (const RecordField &field : level.fields) {
            const auto shown = [&](const char *key) {
                return field.type == RecordField::Type::Double ? QStringLiteral("%1").arg(m_values.real(key))
                                                               : QString::number(m_values.number(key));
            };
            if (field.parts.empty()) {
                lines << QLatin1String(field.key) + QLatin1Char('=') + shown(field.key);
                continue;
            }
            // The parts share one line under the field's key, so three parts with the values 1, 2
            // and 3 end in "=1,2,3".
            QStringList parts;
            for (const char *part : field.parts)
                parts << shown(part);
            lines << QLatin1String(field.key) + QLatin1Char('=') + parts.join(QLatin1Char(','));
        }
    }
    return lines;
}

QString CRegisteredBitplaneCmd::GetParameterText() const
{
    // PlaneName is handed over as a function, so the registration can name bitplanes without
    // knowing the shell.
    return m_operation.parameterText ? m_operation.parameterText(m_values, bitplanesteps::PlaneName) : QString();
}

int CRegisteredBitplaneCmd::GetCategory() const
{
    return CategoryBitplaneOperators;
}

bool CRegisteredBitplaneCmd::runDialog(CBitplaneBuffer *buffer, QWidget *view, CImageInfo *image)
{
    // Edit passes three null pointers and EditInteractively the view's own objects. An operation
    // without a dialog gives null here, which callers treat like a cancelled dialog.
    std::unique_ptr<CBitplaneOperatorDlg> dialog = bitplaneoperations::MakeDialog(m_operation, buffer, view, image);
    if (!dialog)
        return false;
    dialog->m_values = m_values;
    // The scope operator is needed: inside the class the plain name would find this member and not
    // the free function that shows the dialog.
    if (!::runDialog(*dialog))
        return false;
    // Only what the dialog offers has changed; the rest comes back as it went.
    for (registration::Value &value : m_values) {
        // The loop goes over the step's own keys, so the set of values stays the one from the
        // registration and further keys of the dialog are ignored.
        if (const registration::Value *edited = dialog->m_values.find(value.key))
            value = *edited;
    }
    return true;
}

bool CRegisteredBitplaneCmd::Edit(platform::WindowHandle notify)
{
    // (an abstract base has no dialog: its edit ends at once)
    if (!runDialog(nullptr, nullptr, nullptr)) {
        PostEditCancelled(notify);
        return false;
    }
    NotifyChanged();
    PostEditCompleted(notify);
    return true;
}

bool CRegisteredBitplaneCmd::NeedsInteractiveEdit() const
{
    // The registration decides which edit fits: Edit opens the dialog without a view, EditOnImage
    // gives it the view's planes and image.
    return m_operation.editOnImage;
}

void CRegisteredBitplaneCmd::EditOnImage(platform::WindowHandle)
{
    // The result reaches the waiting side through EndEdit, so the window handle is not needed.
    editOnView(*this);
}

int CRegisteredBitplaneCmd::EditInteractively(CBitplaneBuffer *buffer, QWidget *view, CImageInfo *image)
{
    // The 0 and 1 returned here are what editOnView compares when it ends the edit.
    if (!runDialog(buffer, view, image))
        return 0;
    NotifyChanged();
    return 1;
}

int CRegisteredBitplaneCmd::Execute(platform::WindowHandle notify)
{
    // Values the operation cannot run with would change nothing and say it was done.
    if (const QString reason = bitplaneoperations::Refusal(m_operation, m_values); !reason.isEmpty()) {
        // The refusal comes before RunOnView, so the view has not been frozen and no bitplane has
        // been hidden or shown.
        stepprotocol::PostCmdCancelled(notify, reason);
        return 0;
    }
    // The step is passed twice, once as the command the progress belongs to and once as the
    // operation to be run.
    bitplanesteps::RunOnView(*this, *this, notify);
    return 0;
}

int CRegisteredBitplaneCmd::RunBitplaneOperation(CBitplaneOperators &operators, const CImageInfo &image) const
{
    // (an abstract base has no call: it is refused)
    return m_operation.run ? m_operation.run(operators, m_values, &image) : 0;
}

int CRegisteredBitplaneCmd::GetResultBitplanes() const
{
    // The mask is worked out from the current values at each call, so it follows an edit without
    // being stored.
    return bitplaneoperations::ShownPlanes(m_operation, m_values);
}

int CRegisteredBitplaneCmd::GetHiddenBitplanes() const
{
    return bitplaneoperations::HiddenPlanes(m_operation, m_values);
}

std::unique_ptr<CRegisteredBitplaneCmd> MakeBitplaneStep(const char *className)
{
    std::unique_ptr<CCmdObject> made = stepcatalogue::MakeStep(className);
    // The type is tested while made still owns the object, so a step of another kind is destroyed
    // on return. An unknown name that yields no object also ends here, as the cast of null is
    // null.
    if (!dynamic_cast<CRegisteredBitplaneCmd *>(made.get()))
        return nullptr;
    return std::unique_ptr<CRegisteredBitplaneCmd>(static_cast<CRegisteredBitplaneCmd *>(made.release()));
}

// ---- Burn in

CCmdBitplaneBurnInImage::CCmdBitplaneBurnInImage()
    : CMilCmdObject(IDS_BITPLANE_STEP_BURN_BITPLANE_IN_IMAGE, QString(), 0)
{
}

void CCmdBitplaneBurnInImage::serialize(platform::Archive &archive)
{
    CMilCmdObject::serialize(archive);
    Fields(archive).version(1).field(m_nSource);
}

QStringList CCmdBitplaneBurnInImage::Dump() const
{
    return CMilCmdObject::Dump() << QStringLiteral("source=%1").arg(m_nSource);
}

QString CCmdBitplaneBurnInImage::GetParameterText() const
{
    return name(m_nSource);
}

int CCmdBitplaneBurnInImage::GetCategory() const
{
    return CategoryBitplaneOperators;
}

bool CCmdBitplaneBurnInImage::Edit(platform::WindowHandle notify)
{
    // Edited in the dialog of "Clear bitplane", which offers the source alone.
    std::unique_ptr<CBitplaneOperatorDlg> dialog = bitplaneoperations::MakeDialog(registrationOf("CCmdBitplaneClear"));
    // Only the source travels to and from the borrowed dialog; its other values stay at their
    // defaults and are ignored.
    dialog->m_values.setNumber("source", m_nSource);
    if (!runDialog(*dialog)) {
        PostEditCancelled(notify);
        return false;
    }
    m_nSource = dialog->m_values.number("source");
    NotifyChanged();
    PostEditCompleted(notify);
    return true;
}

int CCmdBitplaneBurnInImage::RunBitplaneOperation(CBitplaneOperators &, const CImageInfo &) const
{
    // The planes do not change; the image does (BurnIn). A bitplane outside 0..15 is refused.
    return PlaneBit(m_nSource) ? 1 : 0;
}

int CCmdBitplaneBurnInImage::GetResultBitplanes() const
{
    // An index without a bitplane gives 0, for which showPlanes leaves the selection alone.
    return PlaneBit(m_nSource);
}

int CCmdBitplaneBurnInImage::Execute(platform::WindowHandle notify)
{
    bitplanesteps::ViewPlanes taken;
    // The cancellation has been posted by TakeViewPlanes, so nothing more is sent.
    if (!bitplanesteps::TakeViewPlanes(notify, taken))
        return 0;
    StepProgress progress(*this, taken.image);
    const int shown = taken.planes->GetSelectedBitplaneMask();
    showPlanes(*taken.planes, GetResultBitplanes());
    // BurnIn is called directly, outside planeoperations::RunOnPlanes, because it reads the planes
    // and writes to the image.
    const bool burnt = BurnIn(*taken.planes, *taken.image);
    taken.planes->AddBitplanesToSelection(shown);
    taken.view->UpdateDisplay();
    postResult(notify, burnt, QStringLiteral("The bitplanes could not be burnt into the image."));
    return 0;
}

bool CCmdBitplaneBurnInImage::BurnIn(const CBitplaneBuffer &buffer, CImageInfo &image) const
{
    if (!PlaneBit(m_nSource))
        return false;
    // Only the source bitplane is merged, whatever else is shown.
    CBitplaneBuffer one(buffer.GetWidth(), buffer.GetHeight());
    // Works on a buffer of its own, so that clearing the other planes does not touch those of the
    // view.
    one.SetBitplaneData(buffer.GetWidth(), buffer.GetHeight(), buffer.GetBitplanes());
    // Leaves the source alone in the copy: for bitplane 3 the bit is 8, so the mask of planes to
    // clear is 0xFFF7.
    one.ClearBitplanes(0xFFFF & ~PlaneBit(m_nSource));
    one.SetSelectedtBitplanes(PlaneBit(m_nSource));
    one.MergeImageWithOverlay(image);
    return true;
}

// ---- Clear several

CCmdClearBitplanes::CCmdClearBitplanes()
    : CMilCmdObject(IDS_CLEAR_BITPLANES, QString(), 0)
{
}

void CCmdClearBitplanes::serialize(platform::Archive &archive)
{
    CMilCmdObject::serialize(archive);
    Fields(archive).version(1).field(m_nMask);
}

QStringList CCmdClearBitplanes::Dump() const
{
    // The mask is padded to four hexadecimal digits, so bitplanes 0 and 2 appear as 0x0005.
    return CMilCmdObject::Dump() << QStringLiteral("mask=0x%1").arg(m_nMask, 4, 16, QLatin1Char('0'));
}

QString CCmdClearBitplanes::GetParameterText() const
{
    QString list;
    // Bit n of the mask stands for bitplane n. Mask 5 lists the names of bitplanes 0 and 2, each
    // followed by a comma and a blank.
    for (int index = 0; index < 16; ++index)
        if (m_nMask & (1u << index))
            list += QString::asprintf("%s, ", qUtf8Printable(name(index)));
    // Removes the separator after the last name. An empty mask gives an empty text, and so do
    // names that are all empty, since only separators are left to strip.
    while (list.endsWith(QLatin1Char(',')) || list.endsWith(QLatin1Char(' ')))
        list.chop(1);
    return list;
}

int CCmdClearBitplanes::GetCategory() const
{
    return CategoryBitplaneOperators;
}

bool CCmdClearBitplanes::Edit(platform::WindowHandle notify)
{
    CShowBitplanesDlg dialog(text(IDS_CLEAR_BITPLANES), text(IDS_SELECT_PLANES_TO_CLEAR));
    dialog.m_nMask = m_nMask;
    if (!runDialog(dialog)) {
        PostEditCancelled(notify);
        return false;
    }
    m_nMask = quint16(dialog.m_nMask & 0xFFFF);
    NotifyChanged();
    PostEditCompleted(notify);
    return true;
}

int CCmdClearBitplanes::Execute(platform::WindowHandle notify)
{
    bitplanesteps::RunOnView(*this, *this, notify);
    return 0;
}

int CCmdClearBitplanes::RunBitplaneOperation(CBitplaneOperators &operators, const CImageInfo &) const
{
    // Stops at the first bitplane that cannot be cleared and returns 0, which RunOnView takes as a
    // refusal. With an empty mask nothing is cleared and the step succeeds.
    for (int index = 0; index < 16; ++index)
        if ((m_nMask & (1u << index)) && !operators.DoBinaryClear(bitplaneoperations::ToPlane(index)))
            return 0;
    return 1;
}

int CCmdClearBitplanes::GetResultBitplanes() const
{
    // The cleared bitplanes are the result, so RunOnView adds them to the shown ones.
    return m_nMask;
}

// ---- By feature

CCmdMoveByFeatureSize::CCmdMoveByFeatureSize()
    : CCmdMoveByFeatureSize("CCmdMoveByFeatureSize")
{
}

// Lets the clearing step reuse this class under its own name: stepClass selects the registration,
// and with it the name, the dialog and the call.
CCmdMoveByFeatureSize::CCmdMoveByFeatureSize(const char *stepClass)
    : CMilCmdObject(registration::StepName(registrationOf(stepClass).step), QString(), 0)
    , m_operation(registrationOf(stepClass))
{
}

bool CCmdMoveByFeatureSize::IsClear() const
{
    // The answer comes from the registration and not from the C++ type, so the shared edit needs
    // no override for the clearing step.
    return m_operation.clears;
}

void CCmdMoveByFeatureSize::serialize(platform::Archive &archive)
{
    CMilCmdObject::serialize(archive);
    // The record is the same for moving and clearing; a clearing step stores its destination as
    // well, which is -1 after an edit. The field order is the stored format.
    Fields(archive)
        .version(1)
        .field(m_nSource)
        .field(m_nDestination)
        .field(m_nLimitUnit)
        .field(m_nFeature)
        .field(m_nLimitType)
        .field(m_dMinimum)
        .field(m_dMaximum);
    if (!archive.isStoring())
        m_dPixelSizeAtEdit = 1.0; // not stored: known again after the next edit
}

QStringList CCmdMoveByFeatureSize::Dump() const
{
    return CMilCmdObject::Dump() << QStringLiteral("source=%1").arg(m_nSource)
                                 << QStringLiteral("destination=%1").arg(m_nDestination)
                                 << QStringLiteral("limitUnit=%1").arg(m_nLimitUnit)
                                 << QStringLiteral("feature=%1").arg(m_nFeature)
                                 << QStringLiteral("limitType=%1").arg(m_nLimitType)
                                 << QStringLiteral("minimum=%1").arg(m_dMinimum)
                                 << QStringLiteral("maximum=%1").arg(m_dMaximum);
}

QString CCmdMoveByFeatureSize::GetCriteriaText() const
{
    // The report unit of the profile's preferred unit, as the bitplane library numbers units.
    const int preferred = settingsvalues::profileInt(QStringLiteral("Units"), QStringLiteral("PreferredUnit"), -1);
    // The position is the profile's number for the unit: a preferred unit of 1 selects
    // millimetres.
    static const int codes[] = {Dlg::UnitMicrometre, Dlg::UnitMillimetre, Dlg::UnitMetre, Dlg::UnitThou, Dlg::UnitInch};
    // With no preferred unit in the profile, or one outside 0 to 4, the limits are shown in the
    // step's own unit.
    const int unit = preferred >= 0 && preferred < 5 ? codes[preferred] : m_nLimitUnit;
    // The conversion depends on what the feature measures, so the kind is taken from the feature
    // and used for both limits.
    const int kind = Dlg::GetMeasurementUnitType(m_nFeature);
    // The pixel size is the one of the last edit, or 1.0 after loading. Only the displayed text
    // uses it; the limits handed to the operators by values() stay unconverted.
    const double minimum = Dlg::ConvertDataBetweenUnits(m_dMinimum, m_nLimitUnit, unit, m_dPixelSizeAtEdit, kind);
    const double maximum = Dlg::ConvertDataBetweenUnits(m_dMaximum, m_nLimitUnit, unit, m_dPixelSizeAtEdit, kind);
    return CBitplaneOpDlgMoveByFeatureSize::GetCriteriaString(unit, m_nLimitType, m_nFeature, minimum, maximum);
}

QString CCmdMoveByFeatureSize::GetParameterText() const
{
    return QString::asprintf("%s %s %s, %s", qUtf8Printable(name(m_nSource)), qUtf8Printable(text(IDS_TO)),
                             qUtf8Printable(name(m_nDestination)), qUtf8Printable(GetCriteriaText()));
}

int CCmdMoveByFeatureSize::GetCategory() const
{
    return CategoryBitplaneOperators;
}

bool CCmdMoveByFeatureSize::NeedsInteractiveEdit() const
{
    // The dialog takes its unit and pixel size from the image where it can, so these steps are
    // edited on the view.
    return true;
}

void CCmdMoveByFeatureSize::EditOnImage(platform::WindowHandle)
{
    editOnView(*this);
}

int CCmdMoveByFeatureSize::EditInteractively(CBitplaneBuffer *buffer, QWidget *view, CImageInfo *image)
{
    // The feature steps' dialogs are of the feature dialog's class (their registrations).
    std::unique_ptr<CBitplaneOperatorDlg> made = bitplaneoperations::MakeDialog(m_operation, buffer, view, image);
    auto *dialog = static_cast<CBitplaneOpDlgMoveByFeatureSize *>(made.get());
    dialog->m_values.setNumber("source", m_nSource);
    // A clearing step moves objects nowhere, which is written as destination -1 here and again
    // when the values come back.
    dialog->m_values.setNumber("destination", IsClear() ? -1 : m_nDestination);
    dialog->m_nFeature = m_nFeature;
    dialog->m_nLimitType = m_nLimitType;
    // Limits of 0 are the same in every unit: a new step starts in the image's unit.
    if (m_dMinimum != 0.0 || m_dMaximum != 0.0)
        dialog->m_nUnit = m_nLimitUnit;
    // The image's pixel size takes precedence; without one the dialog starts from the size used in
    // the last edit.
    if (!dialog->IsPixelSizeFromImage())
        dialog->m_dPixelSize = m_dPixelSizeAtEdit;
    // The limits are handed over after the unit and the pixel size, since it is in those terms
    // that the numbers are meant.
    dialog->SetMinValueInCalibrationUnit(m_dMinimum);
    dialog->SetMaxValueInCalibrationUnit(m_dMaximum);
    if (!runDialog(*dialog))
        return 0;
    m_nSource = dialog->m_values.number("source");
    m_nDestination = IsClear() ? -1 : dialog->m_values.number("destination");
    m_nFeature = dialog->m_nFeature;
    m_nLimitType = dialog->m_nLimitType;
    // Both limits and the unit are read back together: the operator may have changed the unit, and
    // a limit of 10 means nothing without it.
    m_dMinimum = dialog->GetMinValueInCalibrationUnit();
    m_dMaximum = dialog->GetMaxValueInCalibrationUnit();
    m_nLimitUnit = dialog->GetUnit();
    m_dPixelSizeAtEdit = dialog->GetPixelSize();
    NotifyChanged();
    return 1;
}

int CCmdMoveByFeatureSize::Execute(platform::WindowHandle notify)
{
    bitplanesteps::RunOnView(*this, *this, notify);
    return 0;
}

// Puts the members into the form the registration's functions take. The list is built anew at each
// call, so it reflects the latest edit. The keys must be those the registration looks up, and the
// two limits go into real while the rest go into number.
registration::Values CCmdMoveByFeatureSize::values() const
{
    // The limits are in the step's unit; the operators convert them with the image's calibration.
    return {{.key = "source", .number = m_nSource},       {.key = "destination", .number = m_nDestination},
            {.key = "limitUnit", .number = m_nLimitUnit}, {.key = "feature", .number = m_nFeature},
            {.key = "limitType", .number = m_nLimitType}, {.key = "minimum", .real = m_dMinimum},
            {.key = "maximum", .real = m_dMaximum}};
}

int CCmdMoveByFeatureSize::RunBitplaneOperation(CBitplaneOperators &operators, const CImageInfo &image) const
{
    // The call is made without a test for null, so the registration of a feature step has to
    // provide one.
    return m_operation.run(operators, values(), &image);
}

int CCmdMoveByFeatureSize::GetResultBitplanes() const
{
    return bitplaneoperations::ShownPlanes(m_operation, values());
}

CCmdClearByFeatureSize::CCmdClearByFeatureSize()
    : CCmdMoveByFeatureSize("CCmdClearByFeatureSize")
{
}

QString CCmdClearByFeatureSize::GetParameterText() const
{
    // Leaves out the destination that the moving step names, and shares its text for the criteria.
    return QString::asprintf("%s, %s", qUtf8Printable(name(m_nSource)), qUtf8Printable(GetCriteriaText()));
}
