#pragma once

#include "libs/bitplanes/FilterConvolveObj.h"
#include "libs/imaging/FilterRegistry.h"
#include "routine/commands/CmdObject.h"
#include "routine/commands/StepServices.h"

#include <QPointer>

#include <memory>


class CConfirmStepEditedDlg;
class CImageInfo;

// The image filter steps (category "Image filters"): each changes the working image of the active
// view by one operation of the image, refreshes the view and completes at once. Without a view or
// image there is nothing to filter and the step is cancelled. The steps of the registered image
// filters (filterregistry: the plain, number-of-cycles and parameterised filters, and the bare base of
// the number-of-cycles steps, CCmdNofCyclesFilter) are made from their registrations, one step class
// each; those with parameters are edited on the image (EditOnImage) in the filter's dialog with a live
// preview. Convolve is edited in its kernel dialog; white balance,
// clear image and the rectangle crop edit themselves.

// The frame of every filter step's execution: the working image of the active view, the class's
// operation on it, the view refreshed, "CmdCompleted". A class whose operation refuses (a crop outside
// the image, values the image library does not take) is cancelled with the image unchanged, and with
// the reason the class gives.
template <class Base>
class CImageFilterCmd : public Base
{
public:
    int Execute(platform::WindowHandle notify) override
    {
        IStepView *view = StepServices::View();
        CImageInfo *image = view ? view->GetImage() : nullptr;
        if (!image) {
            Base::PostCmdCancelled(notify);
            return 0;
        }
        if (!ApplyFilter(*view, *image)) {
            Base::PostCmdCancelled(notify, RefusalReason());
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
    // What the operator is told when it could not be done; empty: the class has said so itself.
    virtual QString RefusalReason() const { return {}; }
    // What follows the refresh (the crops redraw the whole view window at once).
    virtual void AfterRefresh(IStepView &view) { (void)view; }
};

// A step of a registered image filter: its class name, name, values, parameter text and operation all
// come from the registration. Each registration with a step class makes one class of the catalogue,
// whose objects are of this type. The step holds the filter's value object
// (libs/imaging/FilterParameterObjects.h), writes its record through it and copies it into the
// dialog's and back when edited on the image.
class CRegisteredFilterCmd : public CImageFilterCmd<CMilCmdObject>
{
public:
    CRegisteredFilterCmd(const filterregistry::Filter &filter, const platform::ClassInfo &info);
    ~CRegisteredFilterCmd() override;

    const platform::ClassInfo &classInfo() const override;
    // The base record; with parameters, a version word 1, then the value object's record (its version
    // word 1, then each value: a LONG, or a choice's text), or, for the number-of-cycles filters, the
    // values alone.
    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool NeedsInteractiveEdit() const override;
    // The filter's dialog over the view on a copy of the value object, which OK copies back; the
    // number-of-cycles dialog is titled with the step's name.
    void EditOnImage(platform::WindowHandle notify) override;

    const filterregistry::Filter &GetFilter() const { return m_filter; }
    // The value object; null for a filter without parameters.
    platform::Serializable *GetValueObject() const { return m_object.get(); }
    // The values, in the order of the filter's parameters; by a parameter's key (0 or an empty text
    // for a key the filter does not have, which setting ignores).
    filterregistry::Values GetValues() const;
    int GetNumber(const char *key) const;
    void SetNumber(const char *key, int value);
    QString GetText(const char *key) const;
    void SetText(const char *key, const QString &text);

protected:
    // The filter on the image; false when the image library refused the values (the image unchanged).
    bool ApplyFilter(IStepView &view, CImageInfo &image) override;
    // The refusal the menu command shows for the same values (message 11433).
    QString RefusalReason() const override;

private:
    const filterregistry::Filter &m_filter;
    const platform::ClassInfo &m_info;
    std::unique_ptr<platform::Serializable> m_object;
};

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
