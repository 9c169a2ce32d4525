#pragma once

#include "platform/Trackable.h"

#include <QDialog>
#include <QMap>

class CObjectsMeasure;
class QLabel;
class QRadioButton;
struct MeasuredObject;

// "Object information": the modeless window with the values of the object the operator clicked in
// an object analysis, where the object is also left in or out of the totals. The main frame owns one
// for its lifetime; it shows and hides itself as the analysis asks.
class CObjectInfoDlg : public QDialog
{
    Q_OBJECT
public:
    // The value fields, by the numbers of their controls.
    enum Field {
        FieldObjectNumber = 10277,
        FieldPixels = 10268,
        FieldArea = 10227,
        FieldPerimeter = 10235,
        FieldLength = 10020,
        FieldMaximalDiameter = 10022,
        FieldCompactness = 10237,
        FieldCentreOfGravity = 10266,
        FieldBoundingRectangle = 10267,
    };

    explicit CObjectInfoDlg(QWidget *parent = nullptr);

    // Keeps the measurement and shows its current object (the window shown); hides the window when
    // there is none.
    void ShowObject(CObjectsMeasure *analysis);
    // The kept measurement's current object; null without one.
    const MeasuredObject *GetCurrentObject() const;
    CObjectsMeasure *GetMeasurement() const;
    QString GetFieldText(int field) const;
    // 0 "Included", 1 "Excluded".
    int GetStatus() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fill(const MeasuredObject &object, int number);
    void statusChosen(int status);

    platform::ObjectRef m_measurement;
    QMap<int, QLabel *> m_fields;
    QRadioButton *m_included = nullptr;
    QRadioButton *m_excluded = nullptr;
};
