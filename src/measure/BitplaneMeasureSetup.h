#pragma once

#include "libs/measures/ObjectMeasures.h"

#include <QDialog>
#include <QListWidget>
#include <QRect>
#include <QString>

#include <array>

class CImageInfo;
class CSelectBitplaneCtrl;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The setup dialogs of the three bitplane measurements (field, object, relative area), used by the
// document's commands and by the routine steps: the caller sets the members, runs the dialog and
// reads them back after OK. Each loads its choices from the profile section "BitplaneMeasure" when
// made and writes them there on OK. Bitplane combinations: bit n - 1 = bitplane n.

// One row of a feature table: the library's feature number, the text's string id and, for object
// features, the unit of the limits (0 none, 1 the image's unit, 2 the image's unit squared, 3 degrees).
struct BitplaneFeatureRow
{
    int feature;
    int stringId;
    int unit;
};
const std::array<BitplaneFeatureRow, 18> &FieldFeatureTable();
const std::array<BitplaneFeatureRow, 27> &ObjectFeatureTable();
// A feature's text from its number; empty for a number not in the table.
QString FieldFeatureText(int feature);
QString ObjectFeatureText(int feature);
// The unit shown beside the limits of an object feature, for an image in `unit`.
QString ObjectFeatureLimitUnit(int feature, const QString &unit);

// A check list whose items also toggle when the operator clicks the text of the selected item; every
// change of a check is told by CheckChanged (the list's CLBN_CHKCHANGE).
class CCheckListBoxEx : public QListWidget
{
    Q_OBJECT
public:
    static constexpr int CLBN_CHKCHANGE = 40;
    explicit CCheckListBoxEx(QWidget *parent = nullptr);

    void AddString(const QString &text);
    bool GetCheck(int row) const;
    void SetCheck(int row, bool checked);
    // The check box of a row, in the list's coordinates, as last worked out.
    QRect GetCheckRect() const { return m_checkRect; }
    QRect CheckRectOf(int row);

signals:
    void CheckChanged(int row);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    bool toggleSelected(QMouseEvent *event, bool doubleClick);
    QRect m_checkRect;
};

// "Field measurements".
class CSetupFieldMeasurementsPage : public QDialog
{
    Q_OBJECT
public:
    explicit CSetupFieldMeasurementsPage(QWidget *parent = nullptr);

    CBitplaneFieldMeasureSettings m_settings;
    QString m_strName;
    QString m_strVariable;
    quint16 m_nBitplaneMask = 0;

    CCheckListBoxEx *GetList() const { return m_list; }
    CSelectBitplaneCtrl *GetSelector() const { return m_selector; }
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    CCheckListBoxEx *m_list = nullptr;
    CSelectBitplaneCtrl *m_selector = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_variable = nullptr;
};

// "Exclude objects": both limits of one object feature.
class CExcludeObjectsOnCriteriaDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CExcludeObjectsOnCriteriaDlg(QWidget *parent = nullptr);

    QString m_strSmallerText; // check 10399
    QString m_strGreaterText; // check 10400
    QString m_strSmallerUnit; // label 10256
    QString m_strGreaterUnit; // label 10259
    int m_bExcludeAbove = 0;
    int m_bExcludeBelow = 0;
    double m_dUpper = 0.0;
    double m_dLower = 0.0;

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCheckBox *m_below = nullptr;
    QCheckBox *m_above = nullptr;
    QLineEdit *m_lower = nullptr;
    QLineEdit *m_upper = nullptr;
    QLabel *m_lowerUnit = nullptr;
    QLabel *m_upperUnit = nullptr;
};

// "Object measurements".
class CSetupObjectMeasurementsPage : public QDialog
{
    Q_OBJECT
public:
    explicit CSetupObjectMeasurementsPage(CImageInfo *image, QWidget *parent = nullptr);

    CBitplaneObjectMeasureSettings m_settings;
    QString m_strName;
    quint16 m_nBitplaneMask = 0;

    CCheckListBoxEx *GetList() const { return m_list; }
    CSelectBitplaneCtrl *GetSelector() const { return m_selector; }
    void OnSetCriteria();
    void OnRemoveAllCriteria();
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showChecks();
    void readControls();
    QString m_unit;
    CCheckListBoxEx *m_list = nullptr;
    CSelectBitplaneCtrl *m_selector = nullptr;
    QLineEdit *m_name = nullptr;
    QCheckBox *m_initiallyExcluded = nullptr;
};

// "Relative bitplane area measure".
class CSetupRelativeAreaMeasurePage : public QDialog
{
    Q_OBJECT
public:
    explicit CSetupRelativeAreaMeasurePage(QWidget *parent = nullptr);

    QString m_strName;
    int m_nReference = -1;         // -1: the whole region of interest
    std::array<int, 16> m_selected{}; // by bitplane index

    CSelectBitplaneCtrl *GetSelector() const { return m_planes; }
    CSelectBitplaneCtrl *GetReferenceSelector() const { return m_reference; }
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void modeChanged();
    CSelectBitplaneCtrl *m_planes = nullptr;
    CSelectBitplaneCtrl *m_reference = nullptr;
    QRadioButton *m_toPlane = nullptr;
    QRadioButton *m_toRegion = nullptr;
    QLineEdit *m_name = nullptr;
};
