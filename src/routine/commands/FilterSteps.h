#pragma once

#include "libs/bitplanes/FilterConvolveObj.h"
#include "routine/commands/CmdObject.h"
#include "routine/commands/StepServices.h"
#include "view/FilterParameterObjects.h"

#include <QPointer>

#include <vector>

class CConfirmStepEditedDlg;
class CImageInfo;

// The image filter steps (category "Image filters"): each changes the working image of the active
// view by one operation of the image, refreshes the view and completes at once. Without a view or
// image there is nothing to filter and the step is cancelled. The parameterised filters (convolve,
// emboss, lookup table, unsharp mask, watershed, the number-of-cycles filters) are edited on the image
// (EditOnImage) with a live preview; white balance, clear image and the rectangle crop edit themselves.

namespace filtersteps {

// A filter step whose work is one operation of the image without parameters: its class, display name,
// operation, and whether annotations and measurements go afterwards (they no longer fit the image).
// The classes of these steps are made from this table.
struct PlainFilter
{
    const char *className;
    const char *name;
    int (*operation)(CImageInfo &image);
    bool discardsOverlays;
};
const std::vector<PlainFilter> &PlainFilters();

// A number-of-cycles filter: its class, display name, the filter kind of the number-of-cycles dialog
// and the image's operation of that many cycles.
struct CycleFilter
{
    const char *className;
    const char *name;
    int kind;
    int (CImageInfo::*operation)(int cycles);
};
const std::vector<CycleFilter> &CycleFilters();

} // namespace filtersteps

// The frame of every filter step's execution: the working image of the active view, the class's
// operation on it, the view refreshed, "CmdCompleted". A class whose operation refuses (a crop outside
// the image) is cancelled with the image unchanged.
template <class Base>
class CImageFilterCmd : public Base
{
public:
    int Execute(platform::WindowHandle notify) override
    {
        IStepView *view = StepServices::View();
        CImageInfo *image = view ? view->GetImage() : nullptr;
        if (!image || !ApplyFilter(*view, *image)) {
            Base::PostCmdCancelled(notify);
            return 0;
        }
        view->UpdateDisplay(nullptr, 0);
        AfterRefresh(*view);
        Base::PostCmdCompleted(notify);
        return 0;
    }
    int GetCategory() const override { return CCmdObject::CategoryImageFilters; }

protected:
    using Base::Base;
    // The class's work on the working image; false when it could not be done.
    virtual bool ApplyFilter(IStepView &view, CImageInfo &image) = 0;
    // What follows the refresh (the crops redraw the whole view window at once).
    virtual void AfterRefresh(IStepView &view) { (void)view; }
};

// A step of the plain-filter table.
template <class Base>
class CPlainFilterCmd : public CImageFilterCmd<Base>
{
protected:
    explicit CPlainFilterCmd(const char *className)
        : CPlainFilterCmd(filtersteps::PlainFilters(), className)
    {
    }
    bool ApplyFilter(IStepView &view, CImageInfo &image) override
    {
        m_filter.operation(image);
        if (m_filter.discardsOverlays)
            view.DiscardOverlays();
        return true;
    }

private:
    CPlainFilterCmd(const std::vector<filtersteps::PlainFilter> &filters, const char *className)
        : CImageFilterCmd<Base>(QString::fromLatin1(find(filters, className).name), QString(), 0)
        , m_filter(find(filters, className))
    {
    }
    static const filtersteps::PlainFilter &find(const std::vector<filtersteps::PlainFilter> &filters,
                                                 const char *className)
    {
        for (const filtersteps::PlainFilter &filter : filters)
            if (qstrcmp(filter.className, className) == 0)
                return filter;
        return filters.front(); // every class below is in the table
    }

    const filtersteps::PlainFilter &m_filter;
};

#define LUMAXIS_PLAIN_FILTER_STEP(Class, Base)                                                           \
    class Class : public CPlainFilterCmd<Base>                                                           \
    {                                                                                                    \
        LUMAXIS_SERIAL(Class)                                                                            \
    public:                                                                                              \
        Class()                                                                                          \
            : CPlainFilterCmd<Base>(#Class)                                                              \
        {                                                                                                \
        }                                                                                                \
    };

// "Grayscale", "Color averaging", "Flip horizontal", "Flip vertical", "Histogram equalization",
// "Inverse", "Min-max equalization".
LUMAXIS_PLAIN_FILTER_STEP(CCmdBlackAndWhite, CCmdObject)
LUMAXIS_PLAIN_FILTER_STEP(CCmdColorAveraging, CCmdObject)
LUMAXIS_PLAIN_FILTER_STEP(CCmdFlipX, CCmdObject)
LUMAXIS_PLAIN_FILTER_STEP(CCmdFlipY, CCmdObject)
LUMAXIS_PLAIN_FILTER_STEP(CCmdHistogramEqualization, CCmdObject)
LUMAXIS_PLAIN_FILTER_STEP(CCmdInverse, CCmdObject)
LUMAXIS_PLAIN_FILTER_STEP(CCmdMinMaxEqualization, CCmdObject)
// The 3 x 3 filters of the imaging engine.
LUMAXIS_PLAIN_FILTER_STEP(CCmdEdgeHorizontal, CMilCmdObject)
LUMAXIS_PLAIN_FILTER_STEP(CCmdEdgeVertical, CMilCmdObject)
LUMAXIS_PLAIN_FILTER_STEP(CCmdGradient, CMilCmdObject)
LUMAXIS_PLAIN_FILTER_STEP(CCmdKirsch, CMilCmdObject)
LUMAXIS_PLAIN_FILTER_STEP(CCmdLaplacian1, CMilCmdObject)
LUMAXIS_PLAIN_FILTER_STEP(CCmdLaplacian2, CMilCmdObject)
LUMAXIS_PLAIN_FILTER_STEP(CCmdPrewitt, CMilCmdObject)
LUMAXIS_PLAIN_FILTER_STEP(CCmdSharpening1, CMilCmdObject)
LUMAXIS_PLAIN_FILTER_STEP(CCmdSharpening2, CMilCmdObject)
LUMAXIS_PLAIN_FILTER_STEP(CCmdSobel, CMilCmdObject)

// "Number of cycles": the base of the filters repeated a number of times; on its own it changes
// nothing. Its edit on the image is the number-of-cycles dialog of the step's filter kind.
class CCmdNofCyclesFilter : public CImageFilterCmd<CMilCmdObject>
{
    LUMAXIS_SERIAL(CCmdNofCyclesFilter)
public:
    CCmdNofCyclesFilter();

    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool NeedsInteractiveEdit() const override;
    void EditOnImage(platform::WindowHandle notify) override;

    // The filter kind of the number-of-cycles dialog (0 delineate ... 10 thin); 0 for the base.
    virtual int GetFilterKind() const;
    int GetCycles() const { return m_nCycles; }
    void SetCycles(int cycles) { m_nCycles = cycles; }

protected:
    explicit CCmdNofCyclesFilter(const char *className);
    bool ApplyFilter(IStepView &view, CImageInfo &image) override;

private:
    const filtersteps::CycleFilter *m_filter = nullptr;
    int m_nCycles = 1;
};

#define LUMAXIS_CYCLE_FILTER_STEP(Class)                                                                 \
    class Class : public CCmdNofCyclesFilter                                                             \
    {                                                                                                    \
        LUMAXIS_SERIAL(Class)                                                                            \
    public:                                                                                              \
        Class()                                                                                          \
            : CCmdNofCyclesFilter(#Class)                                                                \
        {                                                                                                \
        }                                                                                                \
    };

LUMAXIS_CYCLE_FILTER_STEP(CCmdDelineate)
LUMAXIS_CYCLE_FILTER_STEP(CCmdDilate)
LUMAXIS_CYCLE_FILTER_STEP(CCmdErode)
LUMAXIS_CYCLE_FILTER_STEP(CCmdMaximum)
LUMAXIS_CYCLE_FILTER_STEP(CCmdMedium)
LUMAXIS_CYCLE_FILTER_STEP(CCmdMinimum)
LUMAXIS_CYCLE_FILTER_STEP(CCmdSmooth)
LUMAXIS_CYCLE_FILTER_STEP(CCmdSmoothHorizontal)
LUMAXIS_CYCLE_FILTER_STEP(CCmdSmoothVertical)
LUMAXIS_CYCLE_FILTER_STEP(CCmdThicken)
LUMAXIS_CYCLE_FILTER_STEP(CCmdThin)

// "Apply background correction": the view's correction by the stored background of the current
// device and objective (the view tells when it cannot).
class CCmdApplyBackgroundCorrection : public CImageFilterCmd<CCmdObject>
{
    LUMAXIS_SERIAL(CCmdApplyBackgroundCorrection)
public:
    CCmdApplyBackgroundCorrection();

protected:
    bool ApplyFilter(IStepView &view, CImageInfo &image) override;
};

// "Rotate": a quarter turn clockwise; the bitplanes take the new size with the same ones shown, and
// annotations and measurements go.
class CCmdRotate : public CImageFilterCmd<CCmdObject>
{
    LUMAXIS_SERIAL(CCmdRotate)
public:
    CCmdRotate();

protected:
    bool ApplyFilter(IStepView &view, CImageInfo &image) override;
    void AfterRefresh(IStepView &view) override;

private:
    bool m_bWidthChanged = false;
};

// "White balance (ref point) ": balances the image at the point last picked in the view, which the
// step then shows and stores. Its edit starts the view's pipette with a box that ends the edit; it
// stays unconfigured, so a run asks for a new pick each time.
class CCmdAutoWhite : public CImageFilterCmd<CCmdObject>
{
    LUMAXIS_SERIAL(CCmdAutoWhite)
public:
    CCmdAutoWhite();
    ~CCmdAutoWhite() override;

    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool Edit(platform::WindowHandle notify) override;

    QPoint GetWhitePoint() const { return m_whitePoint; }
    // The open box of the edit, while the operator picks.
    CConfirmStepEditedDlg *GetEditBox() const;

protected:
    bool ApplyFilter(IStepView &view, CImageInfo &image) override;

private:
    void dropBox();

    QPoint m_whitePoint;
    QPointer<CConfirmStepEditedDlg> m_pBox;
};

// "Clear image": fills the image with one colour (0x00BBGGRR), chosen in the colour dialog.
class CCmdClearImage : public CImageFilterCmd<CCmdObject>
{
    LUMAXIS_SERIAL(CCmdClearImage)
public:
    CCmdClearImage();

    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool Edit(platform::WindowHandle notify) override;

    unsigned GetColour() const { return m_colour; }
    void SetColour(unsigned colour) { m_colour = colour; }

protected:
    bool ApplyFilter(IStepView &view, CImageInfo &image) override;

private:
    unsigned m_colour = 0xFFFFFF;
};

// "Convolve": the image convolved by the step's kernel.
class CCmdConvolve : public CImageFilterCmd<CMilCmdObject>
{
    LUMAXIS_SERIAL(CCmdConvolve)
public:
    CCmdConvolve();

    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool NeedsInteractiveEdit() const override;
    void EditOnImage(platform::WindowHandle notify) override;

    CFilterConvolveObj &GetKernel() { return m_kernel; }

protected:
    bool ApplyFilter(IStepView &view, CImageInfo &image) override;

private:
    CFilterConvolveObj m_kernel;
};

// "Crop to free hand drawned rectangle": crops to the rectangle drawn when the step was edited. Its
// type word is kept through saving and loading: 1 for a rectangle crop (a step read with type 0 is a
// crop to the region of interest to the routine reader).
class CCmdCrop : public CImageFilterCmd<CCmdObject>
{
    LUMAXIS_SERIAL(CCmdCrop)
public:
    static constexpr int RectangleCrop = 1;

    CCmdCrop();

    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool Edit(platform::WindowHandle notify) override;
    void OnEditCompleted() override;

    // Left, top, right and bottom in image pixels (right and bottom beyond the rectangle).
    QRect GetCropRect() const;
    void SetCropRect(const QRect &rect);
    int GetCropType() const { return m_nCropType; }

protected:
    bool ApplyFilter(IStepView &view, CImageInfo &image) override;
    void AfterRefresh(IStepView &view) override;

private:
    int m_nLeft = 0;
    int m_nTop = 0;
    int m_nRight = 0;
    int m_nBottom = 0;
    int m_nCropType = RectangleCrop;
};

// "Crop to ROI": crops to the view's region of interest, which then becomes the whole new image.
class CCmdCropToROI : public CImageFilterCmd<CCmdObject>
{
    LUMAXIS_SERIAL(CCmdCropToROI)
public:
    CCmdCropToROI();
    void serialize(platform::Archive &archive) override;

protected:
    bool ApplyFilter(IStepView &view, CImageInfo &image) override;
    void AfterRefresh(IStepView &view) override;
};

// "Emboss".
class CCmdEmboss : public CImageFilterCmd<CCmdObject>
{
    LUMAXIS_SERIAL(CCmdEmboss)
public:
    CCmdEmboss();
    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool NeedsInteractiveEdit() const override;
    void EditOnImage(platform::WindowHandle notify) override;

    CEmbossObject &GetEmboss() { return m_emboss; }

protected:
    bool ApplyFilter(IStepView &view, CImageInfo &image) override;

private:
    CEmbossObject m_emboss;
};

// "Lookup table": gamma, brightness and contrast.
class CCmdLUT : public CImageFilterCmd<CCmdObject>
{
    LUMAXIS_SERIAL(CCmdLUT)
public:
    CCmdLUT();
    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool NeedsInteractiveEdit() const override;
    void EditOnImage(platform::WindowHandle notify) override;

    CLUTObject &GetLUT() { return m_lut; }

protected:
    bool ApplyFilter(IStepView &view, CImageInfo &image) override;

private:
    CLUTObject m_lut;
};

// "Unsharp mask".
class CCmdSharpen : public CImageFilterCmd<CCmdObject>
{
    LUMAXIS_SERIAL(CCmdSharpen)
public:
    CCmdSharpen();
    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool NeedsInteractiveEdit() const override;
    void EditOnImage(platform::WindowHandle notify) override;

    CSharpenObject &GetSharpen() { return m_sharpen; }

protected:
    bool ApplyFilter(IStepView &view, CImageInfo &image) override;

private:
    CSharpenObject m_sharpen;
};

// "Watershed": the grey-level watershed filter.
class CCmdWatershed : public CImageFilterCmd<CMilCmdObject>
{
    LUMAXIS_SERIAL(CCmdWatershed)
public:
    CCmdWatershed();
    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool NeedsInteractiveEdit() const override;
    void EditOnImage(platform::WindowHandle notify) override;

    CWatershedObject &GetWatershed() { return m_watershed; }

protected:
    bool ApplyFilter(IStepView &view, CImageInfo &image) override;

private:
    CWatershedObject m_watershed;
};
