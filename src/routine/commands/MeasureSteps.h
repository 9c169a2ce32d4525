#pragma once

#include "libs/measures/ObjectMeasures.h"
#include "routine/commands/CmdObject.h"
#include "routine/commands/ConfirmStepDlg.h"
#include "routine/commands/StepSetupParams.h"

#include <QPointer>

#include <array>

class CImageInfo;

// The measurement steps (category "Measure"): an interactive measurement the operator makes while the
// run waits, point counting with the application's settings, a field measurement whose value becomes
// the variable "#Result", an object measurement and the area of bitplanes relative to another or to
// the region of interest. The document measures in the image's calibration (pixel size, X/Y ratio and
// unit) and hands finished measurements to the results window.

namespace measuresteps {

// The measuring tools an interactive measurement can use: the document's tool state, the menu
// command that starts it and its name in the string table's words; in the order the edit offers them.
struct MeasureType
{
    int type;
    int command;
    const char *name;
};
const std::array<MeasureType, 18> &MeasureTypes();
// "&" removed, a trailing "." cut; "Unknown" for a type not in the table.
QString MeasureTypeName(int type);

} // namespace measuresteps

// "Interactive measure".
class CCmdInteractiveMeasure : public CCmdObject
{
    LUMAXIS_SERIAL(CCmdInteractiveMeasure)
public:
    CCmdInteractiveMeasure();
    ~CCmdInteractiveMeasure() override;

    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool Edit(platform::WindowHandle notify) override;
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;

    // The command of the measure type; 0 for a type not in the table.
    virtual int GetToolCommand() const;
    CConfirmStepExecutedDlg *GetBox() const { return m_pBox.data(); }

    // Its dialog's values.
    InteractiveMeasureParams m_values;

private:
    QPointer<CConfirmStepExecutedDlg> m_pBox;
};

// "Point counting": the document's point count with the application's settings.
class CCmdPointCountingMeasure : public CCmdObject
{
    LUMAXIS_SERIAL(CCmdPointCountingMeasure)
public:
    CCmdPointCountingMeasure();

    void serialize(platform::Archive &archive) override;
    QString GetParameterText() const override;
    bool Edit(platform::WindowHandle notify) override;
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;
};

// "Field measure": one field measurement per selected bitplane; the variable holds the last value.
class CCmdFieldMeasure : public CMilCmdObject
{
    LUMAXIS_SERIAL(CCmdFieldMeasure)
public:
    CCmdFieldMeasure();

    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool Edit(platform::WindowHandle notify) override;
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;

    quint16 m_nBitplaneMask = 0;
    CBitplaneFieldMeasureSettings m_fieldSettings;
    QString m_strMeasurementName;
};

// "Object measure": measured through the document after its setup on the image.
class CCmdObjectMeasure : public CMilCmdObject
{
    LUMAXIS_SERIAL(CCmdObjectMeasure)
public:
    CCmdObjectMeasure();

    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool NeedsInteractiveEdit() const override;
    // The measurement setup on the view's image.
    void EditOnImage(platform::WindowHandle notify) override;
    // One object measurement per bitplane of the mask, by the document.
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;
    // The setup page on the image; 1 confirmed, 0 not.
    virtual int SetupMeasurement(CImageInfo *image);

    quint16 m_nBitplaneMask = 0;
    CBitplaneObjectMeasureSettings m_objectSettings;
    QString m_strMeasurementName;
};

// "Relative bitplane area": measured through the document.
class CCmdRelativeBitplaneAreaMeasure : public CMilCmdObject
{
    LUMAXIS_SERIAL(CCmdRelativeBitplaneAreaMeasure)
public:
    CCmdRelativeBitplaneAreaMeasure();

    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool Edit(platform::WindowHandle notify) override;
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;

    int m_nReferenceBitplane = -1; // -1: the region of interest
    std::array<int, 16> m_selectedBitplanes{};
    QString m_strMeasurementName;
};
