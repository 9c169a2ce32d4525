#pragma once

#include "libs/imaging/Registration.h"
#include "routine/commands/CmdObject.h"

#include <QRect>

#include <memory>

class CBitplaneBuffer;
class CBitplaneOperators;
class CImageInfo;
class IStepView;
class QWidget;
namespace bitplaneoperations {
struct BitplaneOperation;
}

// The bitplane operator steps on CBitplaneOperators (category "Bitplane operators"). The steps of the
// registered bitplane operations (libs/imaging/BitplaneOperationRegistry.h: the kernel operations, the
// one- and two-bitplane operations, moving and clearing objects by size or intersection, the grids,
// and the abstract bases whose records they share) are made from their registrations, one step class
// each (CRegisteredBitplaneCmd). They keep their values, edit them in the bitplane library's dialogs,
// and run by giving the view's bitplanes, region and calibration to a CBitplaneOperators and calling
// RunBitplaneOperation (bitplanesteps::RunOnView). Bitplane indexes are 0-based in the steps and
// 1-based in the operators. Values out of range stay as stored and are refused by the operators
// (which then change nothing).

// A bitplane step's operation on the operators.
class IBitplaneOperation
{
public:
    virtual ~IBitplaneOperation() = default;
    // The step's operation on the operators' planes; image is the view's working image (its pixel
    // size turns a "by size" into cycles; the feature steps measure intensities on it). Non-zero on
    // success, 0 when the operators refused (planes unchanged).
    virtual int RunBitplaneOperation(CBitplaneOperators &operators, const CImageInfo &image) const = 0;
    // The bitplanes (mask, bit n = index n) the operation writes, which are shown once it ran.
    virtual int GetResultBitplanes() const = 0;
    // The bitplanes taken out of sight before it runs, whatever it answers.
    virtual int GetHiddenBitplanes() const { return 0; }
};

namespace bitplanesteps {

// A bitplane's display name from the application's names; empty outside 0..15.
QString PlaneName(int index);

// The active view frozen (a live view grabs the frame the step works on), with its bitplanes and
// working image; false, the step cancelled with the reason, without them.
struct ViewPlanes
{
    IStepView *view = nullptr;
    CBitplaneBuffer *planes = nullptr;
    CImageInfo *image = nullptr;
};
bool TakeViewPlanes(platform::WindowHandle notify, ViewPlanes &taken);
// Runs a bitplane step's operation on the active view's planes as the menu's dialogs run theirs
// (planeoperations::RunOnPlanes: the planes' region, the image's calibration), shows what it wrote and
// answers notify: "CmdCompleted", or "CmdCancelled" with what the menu tells of a refusal.
void RunOnView(const CCmdObject &step, const IBitplaneOperation &operation, platform::WindowHandle notify);

} // namespace bitplanesteps

// A step of a registered bitplane operation: its class name, name, record (its values in stored order,
// with their names), dump, parameter text, edit and run all come from the registration. Each
// registration with a step class makes one class of the catalogue, whose objects are of this type; an
// abstract base's step has no dialog (its edit ends at once) and no call (its run is refused).
class CRegisteredBitplaneCmd : public CMilCmdObject, public IBitplaneOperation
{
public:
    CRegisteredBitplaneCmd(const bitplaneoperations::BitplaneOperation &operation, const platform::ClassInfo &info);

    const platform::ClassInfo &classInfo() const override;
    // The base record, then each level of the registration's record: its version word, then its
    // values; a value a stored version does not hold goes back to its default or is kept.
    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    int GetCategory() const override;
    // The registration's dialog on the step's values; OK takes back what it offers.
    bool Edit(platform::WindowHandle notify) override;
    // The size operations are edited on the view's planes and image, where the dialog tries them.
    bool NeedsInteractiveEdit() const override;
    void EditOnImage(platform::WindowHandle notify) override;
    // That edit on a buffer, window and image: 1 confirmed, 0 not (nothing posted).
    int EditInteractively(CBitplaneBuffer *buffer, QWidget *view, CImageInfo *image);
    // Runs on the view (bitplanesteps::RunOnView).
    int Execute(platform::WindowHandle notify) override;
    int RunBitplaneOperation(CBitplaneOperators &operators, const CImageInfo &image) const override;
    int GetResultBitplanes() const override;
    int GetHiddenBitplanes() const override;

    const bitplaneoperations::BitplaneOperation &GetOperation() const { return m_operation; }
    // The values, by their keys (0 for a key the step has none under, which setting ignores).
    const registration::Values &GetValues() const { return m_values; }
    int GetNumber(const char *key) const { return m_values.number(key); }
    void SetNumber(const char *key, int value) { m_values.setNumber(key, value); }
    double GetReal(const char *key) const { return m_values.real(key); }
    void SetReal(const char *key, double value) { m_values.setReal(key, value); }

private:
    // Runs the dialog on a copy of the values; true, with them taken back, on OK.
    bool runDialog(CBitplaneBuffer *buffer, QWidget *view, CImageInfo *image);

    const bitplaneoperations::BitplaneOperation &m_operation;
    const platform::ClassInfo &m_info;
    registration::Values m_values;
};

// A new step of a registered bitplane operation by its class name (null for another name).
std::unique_ptr<CRegisteredBitplaneCmd> MakeBitplaneStep(const char *className);

// "Burn bitplane in image": the bitplane merged into the view's image in its colour. It keeps a class
// of its own as its run merges the plane into the image, which no operators call does; its record is
// the source operations' (WORD 1; source) and it edits its plane in the dialog of "Clear bitplane".
class CCmdBitplaneBurnInImage : public CMilCmdObject, public IBitplaneOperation
{
    LUMAXIS_SERIAL(CCmdBitplaneBurnInImage)
public:
    CCmdBitplaneBurnInImage();
    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    int GetCategory() const override;
    bool Edit(platform::WindowHandle notify) override;
    // Burns the bitplane into the view's image; the planes shown stay as they were.
    int Execute(platform::WindowHandle notify) override;
    int RunBitplaneOperation(CBitplaneOperators &operators, const CImageInfo &image) const override;
    int GetResultBitplanes() const override;
    // Merges the source bitplane of the buffer into the image; false for a bitplane outside 0..15.
    bool BurnIn(const CBitplaneBuffer &buffer, CImageInfo &image) const;

    int m_nSource = 0;
};

// "Clear multiple bitplanes": every bitplane of the mask, lowest first. It keeps a class of its own
// as it is no operation of the menu: its mask is a WORD, edited in the view's bitplane choice.
class CCmdClearBitplanes : public CMilCmdObject, public IBitplaneOperation
{
    LUMAXIS_SERIAL(CCmdClearBitplanes)
public:
    CCmdClearBitplanes();
    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    int GetCategory() const override;
    bool Edit(platform::WindowHandle notify) override;
    int Execute(platform::WindowHandle notify) override;
    int RunBitplaneOperation(CBitplaneOperators &operators, const CImageInfo &image) const override;
    int GetResultBitplanes() const override;

    quint16 m_nMask = 0;
};

// Moving or clearing objects by a measured feature between two limits held in a calibration unit.
// Their name, dialog and call are their registrations'; they keep a class of their own as their
// parameter text converts the limits with the pixel size of their last edit, which the record does not
// hold.
class CCmdMoveByFeatureSize : public CMilCmdObject, public IBitplaneOperation
{
    LUMAXIS_SERIAL(CCmdMoveByFeatureSize)
public:
    CCmdMoveByFeatureSize();
    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    int GetCategory() const override;
    bool NeedsInteractiveEdit() const override;
    void EditOnImage(platform::WindowHandle notify) override;
    // The edit on the view's buffer, window and image: 1 confirmed, 0 not (nothing posted).
    int EditInteractively(CBitplaneBuffer *buffer, QWidget *view, CImageInfo *image);
    int Execute(platform::WindowHandle notify) override;
    int RunBitplaneOperation(CBitplaneOperators &operators, const CImageInfo &image) const override;
    int GetResultBitplanes() const override;
    // The limits and the unit as the text shows them.
    QString GetCriteriaText() const;

    int m_nSource = 0;
    int m_nDestination = 0;
    int m_nLimitUnit = 0;
    int m_nFeature = 0;
    int m_nLimitType = 0;
    double m_dMinimum = 0.0;
    double m_dMaximum = 0.0;
    double m_dPixelSizeAtEdit = 1.0; // not stored

protected:
    explicit CCmdMoveByFeatureSize(const char *stepClass);
    bool IsClear() const;
    // The values as the registered call takes them.
    registration::Values values() const;

    const bitplaneoperations::BitplaneOperation &m_operation;
};

class CCmdClearByFeatureSize : public CCmdMoveByFeatureSize
{
    LUMAXIS_SERIAL(CCmdClearByFeatureSize)
public:
    CCmdClearByFeatureSize();
    QString GetParameterText() const override;
};
