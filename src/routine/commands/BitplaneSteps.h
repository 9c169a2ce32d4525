#pragma once

#include "routine/commands/CmdObject.h"

#include <QRect>

#include <array>
#include <memory>
#include <vector>

class CBitplaneBuffer;
class CBitplaneOperators;
class CImageInfo;
class IStepView;
class QWidget;
struct BitplaneOpValues;
struct BitplaneOperation;

// The bitplane operator steps on CBitplaneOperators (category "Bitplane operators"): the kernel
// operations, the one- and two-bitplane operations, moving and clearing objects by size, feature or
// intersection, and the grids. They keep their parameters, edit them in the bitplane library's
// dialogs, and run by giving the view's bitplanes, region and calibration to a CBitplaneOperators and
// calling RunBitplaneOperation (bitplanesteps::RunOnView). Bitplane indexes are 0-based in the steps
// and 1-based in the operators. Values out of range stay as stored and are refused by the operators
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

// The kernel shapes' list texts ("3x3 hexagonal"); "??" outside 0..5.
QString KernelText(int kernel);
// Cycles for "by size": the size over the pixel width times 1.25, truncated toward zero.
int CyclesForSize(double size, double pixelWidth);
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

// ---- Kernel operations

// The kernel base: source bitplane, by size, cycles, size and kernel shape.
class CCmdBitplaneAllBinaryKernels : public CMilCmdObject, public IBitplaneOperation
{
    LUMAXIS_SERIAL(CCmdBitplaneAllBinaryKernels)
public:
    CCmdBitplaneAllBinaryKernels();

    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    // The abstract bases have no dialog: the edit is cancelled at once.
    bool Edit(platform::WindowHandle notify) override;
    // Runs on the view (bitplanesteps::RunOnView); the abstract bases are refused there.
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;
    int RunBitplaneOperation(CBitplaneOperators &operators, const CImageInfo &image) const override;
    int GetResultBitplanes() const override;

    // The cycles the operation gets: by size from the image's pixel width, -1 "to end", else the
    // stored cycles.
    virtual int GetEffectiveCycles(const CImageInfo &image) const;
    // The destination the operation writes: the source unless the class has one.
    virtual int GetDestination() const { return m_nSource; }

    int m_nSource = 0;
    int m_bBySize = 0;
    int m_nCycles = 1;
    double m_dSize = 1.0;
    int m_nKernel = 1;

protected:
    // The concrete classes: their class name finds their operation's registration
    // (libs/bitplanes/widgets/BitplaneOperations.h).
    explicit CCmdBitplaneAllBinaryKernels(const char *className);
    const BitplaneOperation *m_operation = nullptr;
};

class CCmdBitplaneAllBinaryKernelsDelta : public CCmdBitplaneAllBinaryKernels
{
    LUMAXIS_SERIAL(CCmdBitplaneAllBinaryKernelsDelta)
public:
    CCmdBitplaneAllBinaryKernelsDelta() = default;
    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    int GetDestination() const override { return m_nDestination; }

    int m_nDestination = 0;

protected:
    using CCmdBitplaneAllBinaryKernels::CCmdBitplaneAllBinaryKernels;
};

class CCmdBitplaneAllBinaryKernelsCyclesOrEnd : public CCmdBitplaneAllBinaryKernels
{
    LUMAXIS_SERIAL(CCmdBitplaneAllBinaryKernelsCyclesOrEnd)
public:
    CCmdBitplaneAllBinaryKernelsCyclesOrEnd() = default;
    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    int GetEffectiveCycles(const CImageInfo &image) const override;

    int m_bToEnd = 0;

protected:
    using CCmdBitplaneAllBinaryKernels::CCmdBitplaneAllBinaryKernels;
};

class CCmdBitplaneAllBinaryKernelsCyclesOrEndDelta : public CCmdBitplaneAllBinaryKernelsCyclesOrEnd
{
    LUMAXIS_SERIAL(CCmdBitplaneAllBinaryKernelsCyclesOrEndDelta)
public:
    CCmdBitplaneAllBinaryKernelsCyclesOrEndDelta() = default;
    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    int GetDestination() const override { return m_nDestination; }

    int m_nDestination = 0;

protected:
    using CCmdBitplaneAllBinaryKernelsCyclesOrEnd::CCmdBitplaneAllBinaryKernelsCyclesOrEnd;
};

// The fifteen kernel steps: each finds its name, dialog and operation in its registration.
#define LUMAXIS_KERNEL_STEP(Class, Base)                                                                 \
    class Class : public Base                                                                            \
    {                                                                                                    \
        LUMAXIS_SERIAL(Class)                                                                            \
    public:                                                                                              \
        Class()                                                                                          \
            : Base(#Class)                                                                               \
        {                                                                                                \
        }                                                                                                \
        bool Edit(platform::WindowHandle notify) override;                                               \
    };

LUMAXIS_KERNEL_STEP(CCmdBitplaneErode, CCmdBitplaneAllBinaryKernels)
LUMAXIS_KERNEL_STEP(CCmdBitplaneDilate, CCmdBitplaneAllBinaryKernels)
LUMAXIS_KERNEL_STEP(CCmdBitplaneClose, CCmdBitplaneAllBinaryKernels)
LUMAXIS_KERNEL_STEP(CCmdBitplaneOpen, CCmdBitplaneAllBinaryKernels)
LUMAXIS_KERNEL_STEP(CCmdBitplaneConvexHull, CCmdBitplaneAllBinaryKernels)
LUMAXIS_KERNEL_STEP(CCmdBitplaneSeed, CCmdBitplaneAllBinaryKernels)
LUMAXIS_KERNEL_STEP(CCmdBitplaneDeltaDilate, CCmdBitplaneAllBinaryKernelsDelta)
LUMAXIS_KERNEL_STEP(CCmdBitplaneDeltaErode, CCmdBitplaneAllBinaryKernelsDelta)
LUMAXIS_KERNEL_STEP(CCmdBitplaneDeltaConvexHull, CCmdBitplaneAllBinaryKernelsDelta)
LUMAXIS_KERNEL_STEP(CCmdBitplanePrune, CCmdBitplaneAllBinaryKernelsCyclesOrEnd)
LUMAXIS_KERNEL_STEP(CCmdBitplaneThick, CCmdBitplaneAllBinaryKernelsCyclesOrEnd)
LUMAXIS_KERNEL_STEP(CCmdBitplaneThin, CCmdBitplaneAllBinaryKernelsCyclesOrEnd)
LUMAXIS_KERNEL_STEP(CCmdBitplaneDeltaPrune, CCmdBitplaneAllBinaryKernelsCyclesOrEndDelta)
LUMAXIS_KERNEL_STEP(CCmdBitplaneDeltaThick, CCmdBitplaneAllBinaryKernelsCyclesOrEndDelta)
LUMAXIS_KERNEL_STEP(CCmdBitplaneDeltaThin, CCmdBitplaneAllBinaryKernelsCyclesOrEndDelta)

// ---- One- and two-bitplane operations

// A step of a registered bitplane operation (libs/bitplanes/widgets/BitplaneOperations.h): its
// name, its dialog and its library call come from the registration its class name finds; the step
// gives them its values. The shared edit (values into the dialog, OK takes them back, the change
// noted, the edit answered), the run and the category.
class CBitplaneDialogStep : public CMilCmdObject, public IBitplaneOperation
{
public:
    int GetCategory() const override;
    bool Edit(platform::WindowHandle notify) override;
    // Runs on the view (bitplanesteps::RunOnView).
    int Execute(platform::WindowHandle notify) override;
    // The registration's call with the step's values; 0 without a registration.
    int RunBitplaneOperation(CBitplaneOperators &operators, const CImageInfo &image) const override;

protected:
    // A step of no registration of its own, named by the string id.
    explicit CBitplaneDialogStep(int nameId);
    // A registered step: stepClass is its class name.
    explicit CBitplaneDialogStep(const char *stepClass);
    // The registration whose dialog edits the step; null: no dialog, the edit is cancelled.
    virtual const BitplaneOperation *EditOperation() const { return m_operation; }
    // The step's values as the dialog and the library call take them, and back from the dialog.
    virtual void ToValues(BitplaneOpValues &values) const { (void)values; }
    virtual void FromValues(const BitplaneOpValues &values) { (void)values; }

    const BitplaneOperation *m_operation = nullptr;
};

// The source-operation base: only the source bitplane.
class CCmdBitplaneSourceOperation : public CBitplaneDialogStep
{
    LUMAXIS_SERIAL(CCmdBitplaneSourceOperation)
public:
    CCmdBitplaneSourceOperation();
    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    int GetResultBitplanes() const override;

    int m_nSource = 0;

protected:
    explicit CCmdBitplaneSourceOperation(int nameId);
    explicit CCmdBitplaneSourceOperation(const char *stepClass);
    void ToValues(BitplaneOpValues &values) const override;
    void FromValues(const BitplaneOpValues &values) override;
};

#define LUMAXIS_SOURCE_OPERATION_STEP(Class)                                                             \
    class Class : public CCmdBitplaneSourceOperation                                                     \
    {                                                                                                    \
        LUMAXIS_SERIAL(Class)                                                                            \
    public:                                                                                              \
        Class();                                                                                         \
    };

LUMAXIS_SOURCE_OPERATION_STEP(CCmdBitplaneBoundaryFill)
LUMAXIS_SOURCE_OPERATION_STEP(CCmdBitplaneClear)
LUMAXIS_SOURCE_OPERATION_STEP(CCmdBitplaneFill)
LUMAXIS_SOURCE_OPERATION_STEP(CCmdBitplaneSeparate)

// "Burn bitplane in image": the bitplane merged into the view's image in its colour. The operators
// do not hold the image, so the step does the merge itself (BurnIn) on the view's buffer and image.
class CCmdBitplaneBurnInImage : public CCmdBitplaneSourceOperation
{
    LUMAXIS_SERIAL(CCmdBitplaneBurnInImage)
public:
    CCmdBitplaneBurnInImage();
    // Burns the bitplane into the view's image; the planes shown stay as they were.
    int Execute(platform::WindowHandle notify) override;
    int RunBitplaneOperation(CBitplaneOperators &operators, const CImageInfo &image) const override;
    // Merges the source bitplane of the buffer into the image; false for a bitplane outside 0..15.
    bool BurnIn(const CBitplaneBuffer &buffer, CImageInfo &image) const;

protected:
    // Edited in the dialog of "Clear bitplane", which offers the source alone.
    const BitplaneOperation *EditOperation() const override;
};

// "Border elimination": the objects touching the chosen region borders (top, right, bottom, left).
class CCmdBitplaneBorderElimination : public CCmdBitplaneSourceOperation
{
    LUMAXIS_SERIAL(CCmdBitplaneBorderElimination)
public:
    CCmdBitplaneBorderElimination();
    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;

    std::array<int, 4> m_borders{1, 1, 1, 1};

protected:
    void ToValues(BitplaneOpValues &values) const override;
    void FromValues(const BitplaneOpValues &values) override;
};

class CCmdBitplaneWatershedSeparate : public CBitplaneDialogStep
{
    LUMAXIS_SERIAL(CCmdBitplaneWatershedSeparate)
public:
    CCmdBitplaneWatershedSeparate();
    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    int GetResultBitplanes() const override;

    int m_nSource = 0;
    int m_nMinVariation = 1;

protected:
    void ToValues(BitplaneOpValues &values) const override;
    void FromValues(const BitplaneOpValues &values) override;
};

// "Copy" and "Invert": source into destination.
class CCmdBitplaneCopy : public CBitplaneDialogStep
{
    LUMAXIS_SERIAL(CCmdBitplaneCopy)
public:
    CCmdBitplaneCopy();
    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    int GetResultBitplanes() const override;

    int m_nSource = 0;
    int m_nDestination = 0;

protected:
    explicit CCmdBitplaneCopy(const char *stepClass);
    void ToValues(BitplaneOpValues &values) const override;
    void FromValues(const BitplaneOpValues &values) override;
};

class CCmdBitplaneInvert : public CCmdBitplaneCopy
{
    LUMAXIS_SERIAL(CCmdBitplaneInvert)
public:
    CCmdBitplaneInvert();
    QString GetParameterText() const override;
};

// "Logical operators": first OP second into destination.
class CCmdBitplaneBinaryBoolean : public CBitplaneDialogStep
{
    LUMAXIS_SERIAL(CCmdBitplaneBinaryBoolean)
public:
    CCmdBitplaneBinaryBoolean();
    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    int GetResultBitplanes() const override;
    // The two sources.
    int GetHiddenBitplanes() const override;

    int m_nFirst = 0;
    int m_nSecond = 0;
    int m_nOperator = 0;
    int m_nDestination = 0;

protected:
    void ToValues(BitplaneOpValues &values) const override;
    void FromValues(const BitplaneOpValues &values) override;
};

// "Clear multiple bitplanes": every bitplane of the mask, lowest first.
class CCmdClearBitplanes : public CBitplaneDialogStep
{
    LUMAXIS_SERIAL(CCmdClearBitplanes)
public:
    CCmdClearBitplanes();
    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool Edit(platform::WindowHandle notify) override;
    int RunBitplaneOperation(CBitplaneOperators &operators, const CImageInfo &image) const override;
    int GetResultBitplanes() const override;

    quint16 m_nMask = 0;
};

// ---- Moving and clearing objects

// By chord size (and, derived, by pixel size): objects whose size lies between the two sizes go to
// the destination, or are cleared (destination -1).
class CCmdBitplaneMoveByChordSize : public CBitplaneDialogStep
{
    LUMAXIS_SERIAL(CCmdBitplaneMoveByChordSize)
public:
    CCmdBitplaneMoveByChordSize();
    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool NeedsInteractiveEdit() const override;
    // Edits on the view's buffer, window and image (EditInteractively) and ends the edit.
    void EditOnImage(platform::WindowHandle notify) override;
    // The edit on the view's buffer, window and image: 1 confirmed, 0 not (nothing posted).
    virtual int EditInteractively(CBitplaneBuffer *buffer, QWidget *view, CImageInfo *image);
    int GetResultBitplanes() const override;

    int m_nSource = 0;
    int m_nDestination = 0;
    int m_nFirstSize = 1;
    int m_nSecondSize = 1;

protected:
    explicit CCmdBitplaneMoveByChordSize(const char *stepClass);
    void ToValues(BitplaneOpValues &values) const override;
    void FromValues(const BitplaneOpValues &values) override;
};

class CCmdBitplaneClearByChordSize : public CCmdBitplaneMoveByChordSize
{
    LUMAXIS_SERIAL(CCmdBitplaneClearByChordSize)
public:
    CCmdBitplaneClearByChordSize();
    QString GetParameterText() const override;
};

class CCmdBitplaneMoveByPixelSize : public CCmdBitplaneMoveByChordSize
{
    LUMAXIS_SERIAL(CCmdBitplaneMoveByPixelSize)
public:
    CCmdBitplaneMoveByPixelSize();

protected:
    explicit CCmdBitplaneMoveByPixelSize(const char *stepClass);
};

class CCmdBitplaneClearByPixelSize : public CCmdBitplaneMoveByPixelSize
{
    LUMAXIS_SERIAL(CCmdBitplaneClearByPixelSize)
public:
    CCmdBitplaneClearByPixelSize();
    QString GetParameterText() const override;
};

// By a measured feature between two limits held in a calibration unit.
class CCmdMoveByFeatureSize : public CBitplaneDialogStep
{
    LUMAXIS_SERIAL(CCmdMoveByFeatureSize)
public:
    CCmdMoveByFeatureSize();
    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool NeedsInteractiveEdit() const override;
    void EditOnImage(platform::WindowHandle notify) override;
    virtual int EditInteractively(CBitplaneBuffer *buffer, QWidget *view, CImageInfo *image);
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
    virtual bool IsClear() const { return false; }
    void ToValues(BitplaneOpValues &values) const override;
};

class CCmdClearByFeatureSize : public CCmdMoveByFeatureSize
{
    LUMAXIS_SERIAL(CCmdClearByFeatureSize)
public:
    CCmdClearByFeatureSize();
    QString GetParameterText() const override;

protected:
    bool IsClear() const override { return true; }
};

// By contact with an intersecting bitplane.
class CCmdMoveByIntersection : public CBitplaneDialogStep
{
    LUMAXIS_SERIAL(CCmdMoveByIntersection)
public:
    CCmdMoveByIntersection();
    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    int GetResultBitplanes() const override;

    int m_nSource = 0;
    int m_nIntersecting = 0;
    int m_nDestination = 0;

protected:
    explicit CCmdMoveByIntersection(const char *stepClass);
    void ToValues(BitplaneOpValues &values) const override;
    void FromValues(const BitplaneOpValues &values) override;
};

class CCmdClearByIntersection : public CCmdMoveByIntersection
{
    LUMAXIS_SERIAL(CCmdClearByIntersection)
public:
    CCmdClearByIntersection();
    QString GetParameterText() const override;
};

// ---- Grids

class CCmdRadialGrid : public CBitplaneDialogStep
{
    LUMAXIS_SERIAL(CCmdRadialGrid)
public:
    CCmdRadialGrid();
    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    int GetResultBitplanes() const override;

    int m_nBitplane = 0;
    int m_nCircles = 1;
    int m_bExtendToFrame = 0;
    int m_nDiagonals = 1;

protected:
    void ToValues(BitplaneOpValues &values) const override;
    void FromValues(const BitplaneOpValues &values) override;
};

class CCmdSquareGrid : public CBitplaneDialogStep
{
    LUMAXIS_SERIAL(CCmdSquareGrid)
public:
    CCmdSquareGrid();
    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    int GetResultBitplanes() const override;

    int m_nBitplane = 0;
    int m_nCountB = 2;
    int m_bWithFrame = 0;
    int m_nCountA = 2;

protected:
    void ToValues(BitplaneOpValues &values) const override;
    void FromValues(const BitplaneOpValues &values) override;
};
