#pragma once

#include "libs/imaging/Registration.h"

#include <QDialog>
#include <QString>

#include <array>
#include <vector>

class CBitplaneBuffer;
class CBitplaneOperators;
class CImageInfo;
class QRadioButton;
class QWidget;

// The parameter dialogs of the bitplane operations. Each is a data carrier: the caller sets the
// values, runs the dialog modally and reads them back after OK. One form serves them all, made from
// the values a registered operation offers (registration::Parameter, libs/imaging/
// BitplaneOperationRegistry.h); a value the caller puts that the form does not offer (a step's other
// fields) stays as put. Bitplanes are 0-based indexes (0..15); a destination may be -1 (none) where
// the operation clears. Given a bitplane buffer, a dialog also applies its operation to it on OK, with
// the same call the routine step of that operation makes, on the same set-up
// (planeoperations::RunOnPlanes); a refused operation keeps the dialog open with a message.

class CBitplaneOperatorDlg : public QDialog
{
    Q_OBJECT
public:
    // className names the dialog (its object name); the parameters are what its form offers, in order;
    // clears: OK gives the destination -1. The buffer, view and image are those an interactive dialog
    // previews on (null for a plain parameter dialog); without the image a value that needs its
    // calibration (a size that becomes cycles) is not offered.
    CBitplaneOperatorDlg(const char *className, const QString &title,
                         const std::vector<registration::Parameter> &parameters, bool clears = false,
                         CBitplaneBuffer *buffer = nullptr, QWidget *view = nullptr, CImageInfo *image = nullptr);

    CBitplaneBuffer *GetBitplaneBuffer() const { return m_buffer; }
    CImageInfo *GetImage() const { return m_image; }

    // The values, each under its key: those of the form (0 until the caller sets them) and any other
    // the caller puts.
    registration::Values m_values;

    void accept() override;

    // Runs the dialog's operation on operators made from the buffer; what the operation answers
    // (non-zero: done). Dialogs without an operation of their own answer 0.
    virtual int RunOperation(CBitplaneOperators &operators) const;
    // The planes the operation writes (bit n-1 = bitplane n), shown after it ran.
    virtual int GetResultBitplanes() const;
    // Why the operation cannot run with the values OK took; empty when it can (the dialog then closes).
    virtual QString refusalOfValues() const;

    // Length units of the feature limits, as the bitplane library numbers them: 0 pixels, 1 inch,
    // 2 thou, 3 mm, 4 cm, 5 µm, 6 m.
    enum UnitCode { UnitPixels = 0, UnitInch = 1, UnitThou = 2, UnitMillimetre = 3, UnitCentimetre = 4,
                    UnitMicrometre = 5, UnitMetre = 6 };
    static constexpr int UnitCodeCount = 7;
    // What a feature's value is: 0 a number without unit, 1 a length, 2 an area.
    static int GetMeasurementUnitType(int feature);
    // A value of that kind from one unit into another; pixelSize is the length of a pixel in µm,
    // used to and from pixels. Unknown codes, and pixels without a pixel size, leave it unchanged.
    static double ConvertDataBetweenUnits(double value, int fromUnit, int toUnit, double pixelSize, int unitType);
    // The unit's name ("pixels", "inch", "thou", "mm", "cm", "µm", "m"); empty for an unknown code.
    static QString GetUnitCodeName(int unit);

protected:
    void showEvent(QShowEvent *event) override;
    // A value of the form kept in the dialog's own member (the feature and merge dialogs): a widget
    // named key that shows *value when the dialog opens and writes it back on OK.
    void addInt(const char *key, const QString &label, int *value, int low, int high);
    void addDouble(const char *key, const QString &label, double *value);
    void addText(const char *key, const QString &label, QString *value);
    // One of the names, the value being its position; a stored value outside them is shown as itself
    // and kept.
    void addChoice(const char *key, const QString &label, int *value, const QStringList &names);

    // Applies the operation to the buffer inside its region; false when it was refused (nothing
    // changed then), with what the operator is told in m_refusal (planeoperations::RunOnPlanes).
    bool applyToBuffer();

private:
    struct Binding
    {
        enum Kind { Int, Flag, Double, Text, Plane, OptionalPlane, Choice, TextChoice, Radio } kind;
        QWidget *widget;
        void *member;     // a member of the dialog, or
        const char *key;  // the key of the value in m_values
    };
    // A value of the form: one of the parameters, under its key in m_values.
    void addParameter(const registration::Parameter &parameter);
    void addRow(const QString &label, QWidget *widget);
    // The value a binding shows: the dialog's member, or its value in m_values (made when missing).
    registration::Value &value(const Binding &binding);
    int &number(const Binding &binding);
    double &real(const Binding &binding);
    QString &text(const Binding &binding);
    // The radio button of a pair's value 0 or 1.
    QRadioButton *option(const Binding &binding, int choice) const;
    // Takes the pickers' planes; false, after asking for a plane, when one that needs a plane has none.
    bool readPlanes();

    bool m_clears;
    CBitplaneBuffer *m_buffer;
    CImageInfo *m_image;
    std::vector<Binding> m_bindings;
    QString m_refusal;
};

// The dialogs of the registered operations are made from their registrations
// (BitplaneOperations.h: CBitplaneOperationDlg); those with values of their own follow.

// Moving or clearing objects by a measured feature between two limits. The limits are held in the
// calibration unit (the unit code the dialog reports), with the pixel size it used. Given an image,
// the dialog starts in the image's unit with its pixel size, and the limits are converted from
// their unit with the image's calibration when the operation runs.
class CBitplaneOpDlgMoveByFeatureSize : public CBitplaneOperatorDlg
{
    Q_OBJECT
public:
    explicit CBitplaneOpDlgMoveByFeatureSize(CBitplaneBuffer *buffer = nullptr, QWidget *view = nullptr,
                                             CImageInfo *image = nullptr);

    // "source", "destination" (-1: none) in m_values.
    int m_nFeature = 0;
    int m_nLimitType = 0; // 0 inside the limits, 1 outside
    int m_nUnit = UnitPixels;
    double m_dPixelSize = 1.0; // µm per pixel, when the image does not give it

    void SetMinValueInCalibrationUnit(double value) { m_dMinimum = value; }
    void SetMaxValueInCalibrationUnit(double value) { m_dMaximum = value; }
    double GetMinValueInCalibrationUnit() const { return m_dMinimum; }
    double GetMaxValueInCalibrationUnit() const { return m_dMaximum; }
    int GetUnit() const { return m_nUnit; }
    // The image's pixel width in µm when it is calibrated in a length unit, else m_dPixelSize.
    double GetPixelSize() const { return IsPixelSizeFromImage() ? m_dImagePixelSize : m_dPixelSize; }
    bool IsPixelSizeFromImage() const { return m_dImagePixelSize > 0.0; }

    // The code of a unit text: its length unit, or pixels for any text that is no length.
    static int GetUnitCode(const QString &unit);
    // The width of the image's pixels in µm; 0 when the image is not calibrated in a length unit.
    static double GetPixelSizeInMicrometres(const CImageInfo &image);

    // "<feature> between <min> and <max> <unit>" (or "outside"), the limits with two decimals; the
    // unit follows the feature's kind.
    static QString GetCriteriaString(int unit, int limitType, int feature, double minimum, double maximum);

    // The values as the operation's call takes them: the planes and the limits with their unit.
    registration::Values GetLimitValues() const;
    int RunOperation(CBitplaneOperators &operators) const override;
    int GetResultBitplanes() const override;

protected:
    // The dialog of the registration with this dialog class: its title, planes and whether it clears.
    CBitplaneOpDlgMoveByFeatureSize(const char *className, CBitplaneBuffer *buffer, QWidget *view, CImageInfo *image);

private:
    double m_dMinimum = 0.0;
    double m_dMaximum = 0.0;
    double m_dImagePixelSize = 0.0;
};

class CBitplaneOpDlgClearByFeatureSize : public CBitplaneOpDlgMoveByFeatureSize
{
    Q_OBJECT
public:
    explicit CBitplaneOpDlgClearByFeatureSize(CBitplaneBuffer *buffer = nullptr, QWidget *view = nullptr,
                                              CImageInfo *image = nullptr);
};

// "Merge objects (special)" on the operators, as its dialog and its routine step run it: the
// distances, in `unit`, become whole pixels of the image's calibration (a unit either side does not
// know counts pixels); the source's objects go into the destination of `round` (1..5) and, while some
// are left over, into the next destination that is set (-1: none, for 2 to 5). round ends at the
// destination the next left-overs go to, leftOver with the objects that stayed. Non-zero when the
// operators took every call.
struct BitplaneMergeValues
{
    int source = 0;
    std::array<int, 5> destinations{1, 2, 3, 4, 5};
    double xDistance = 5.0;
    double yDistance = 5.0;
    double thirdDistance = 5.0;
    QString unit;
    int objectCount = 3;
};
int RunBitplaneMerge(CBitplaneOperators &operators, const CImageInfo &image, const BitplaneMergeValues &values,
                     double &round, int &leftOver);

// "Merge objects (special)": source ("source" in m_values), five destinations (-1 none for 2 to 5), the
// grouping distances in a unit, and the number of objects. Given a buffer, OK merges from the first
// destination on.
class CBitplaneOpDlgCombine : public CBitplaneOperatorDlg
{
    Q_OBJECT
public:
    CBitplaneOpDlgCombine(CBitplaneBuffer *buffer, QWidget *view, CImageInfo *image);

    int RunOperation(CBitplaneOperators &operators) const override;
    int GetResultBitplanes() const override;

    std::array<int, 5> m_destinations{1, 2, 3, 4, 5};
    double m_dThirdDistance = 5.0;
    double m_dXDistance = 5.0;
    double m_dYDistance = 5.0;
    int m_nObjectCount = 3;

    void SetUnit(const QString &unit) { m_strUnit = unit; }
    QString GetUnit() const { return m_strUnit; }

private:
    QString m_strUnit;
};
