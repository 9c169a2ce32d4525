#pragma once

#include <QDialog>
#include <QString>

#include <array>
#include <vector>

class CBitplaneBuffer;
class CBitplaneOperators;
class CImageInfo;
class QWidget;

// The parameter dialogs of the bitplane operations. Each is a data carrier: the caller sets the
// values, runs the dialog modally and reads them back after OK. One form serves them all; a dialog
// class names the values it offers, and a value it does not offer keeps what the caller set.
// Bitplanes are 0-based indexes (0..15); a destination may be -1 (none) where the class clears.
// Given a bitplane buffer, a dialog also applies its operation to it on OK, with the same
// CBitplaneOperators call the routine step of that operation makes (its registration,
// BitplaneOperations.h); a refused operation keeps the dialog open with a message.

// Every value any of the dialogs edits.
struct BitplaneOpValues
{
    int source = 0;
    int destination = 0;
    int second = 0; // second source, or the intersecting bitplane
    int cycles = 1;
    int kernel = 1; // 0..5: 3x3 rectangle, 3x3 hexagon, 5x5 octagon, 3x3 cross, 1x3 horizontal, 1x3 vertical
    int bySize = 0;
    double size = 1.0;
    int toEnd = 0;
    int operation = 0; // logical operator 0..6
    int minVariation = 1;
    std::array<int, 4> borders{1, 1, 1, 1}; // top, right, bottom, left
    int firstSize = 1;
    int secondSize = 1;
    int circles = 1;
    int diagonals = 1;
    int extendToFrame = 0;
    int countA = 2;
    int countB = 2;
    int withFrame = 0;
    int clearTouching = 0;
    // The feature limits: the feature, 0 inside the limits or 1 outside, the limits in limitUnit (a
    // UnitCode).
    int feature = 0;
    int limitType = 0;
    double minimum = 0.0;
    double maximum = 0.0;
    int limitUnit = 0;
};

class CBitplaneOperatorDlg : public QDialog
{
    Q_OBJECT
public:
    // The values a dialog offers, as bits.
    enum Field : unsigned {
        Source = 1u << 0,
        Destination = 1u << 1,
        Second = 1u << 2,
        Cycles = 1u << 3,
        Kernel = 1u << 4,
        BySize = 1u << 5,
        Size = 1u << 6,
        ToEnd = 1u << 7,
        Operation = 1u << 8,
        MinVariation = 1u << 9,
        Borders = 1u << 10,
        Sizes = 1u << 11, // first and second size
        RadialGrid = 1u << 12,
        SquareGrid = 1u << 13,
        ClearTouching = 1u << 14,
        Clears = 1u << 15, // a clear dialog: OK gives the destination -1
        DestinationMayBeNone = 1u << 16, // no destination plane (-1) clears the objects instead
    };

    // The names the dialogs show for the kernel shapes 0..5 and the logical operators 0..6; empty
    // outside those ranges.
    static QString KernelName(int kernel);
    static QString LogicalOperatorName(int operation);

    // className names the dialog (its object name); the buffer, view and image are those an
    // interactive dialog previews on (null for a plain parameter dialog).
    CBitplaneOperatorDlg(const char *className, const QString &title, unsigned fields, CBitplaneBuffer *buffer = nullptr,
                         QWidget *view = nullptr, CImageInfo *image = nullptr);

    unsigned GetFields() const { return m_fields; }
    CBitplaneBuffer *GetBitplaneBuffer() const { return m_buffer; }
    CImageInfo *GetImage() const { return m_image; }

    // The four border flags in the order top, right, bottom, left.
    void SetIncludeBorders(int top, int right, int bottom, int left);
    void GetIncludeBorders(int &top, int &right, int &bottom, int &left) const;

    BitplaneOpValues m_values;

    void accept() override;

    // Runs the dialog's operation on operators made from the buffer; what the operation answers
    // (non-zero: done). Dialogs without an operation of their own answer 0.
    virtual int RunOperation(CBitplaneOperators &operators) const;
    // The planes the operation writes (bit n-1 = bitplane n), shown after it ran.
    virtual int GetResultBitplanes() const;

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
    // A value of the form: a widget named key that shows *value when the dialog opens and writes it
    // back on OK.
    void addInt(const char *key, const QString &label, int *value, int low, int high);
    void addFlag(const char *key, const QString &label, int *value);
    void addDouble(const char *key, const QString &label, double *value);
    void addText(const char *key, const QString &label, QString *value);
    // A bitplane index 0..15 chosen on the coloured picker; without a choice -1 when mayBeNone,
    // otherwise OK asks for a plane.
    void addPlane(const char *key, const QString &label, int *value, bool mayBeNone);
    // One of the names, the value being its position; a stored value outside them is shown as itself
    // and kept.
    void addChoice(const char *key, const QString &label, int *value, const QStringList &names);

    // Applies the operation to the buffer inside its region; false when it was refused (nothing
    // changed then), with what the operator is told in m_refusal (planeoperations::RunOnPlanes).
    bool applyToBuffer();

private:
    struct Binding
    {
        enum Kind { Int, Flag, Double, Text, Plane, OptionalPlane, Choice } kind;
        void *value;
        QWidget *widget;
    };
    // Takes the pickers' planes; false, after asking for a plane, when one that needs a plane has none.
    bool readPlanes();

    unsigned m_fields;
    CBitplaneBuffer *m_buffer;
    CImageInfo *m_image;
    std::vector<Binding> m_bindings;
    QString m_refusal;
};

// The dialogs of the registered operations are made from their registrations
// (BitplaneOperations.h); those with values of their own follow.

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

    int RunOperation(CBitplaneOperators &operators) const override;

protected:
    CBitplaneOpDlgMoveByFeatureSize(const char *className, const QString &title, unsigned fields,
                                    CBitplaneBuffer *buffer, QWidget *view, CImageInfo *image);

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

// "Merge objects (special)": source, five destinations (-1 none for 2 to 5), the grouping distances
// in a unit, and the number of objects. Given a buffer, OK merges from the first destination on.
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
