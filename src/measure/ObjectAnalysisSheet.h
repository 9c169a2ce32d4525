#pragma once

#include "libs/measures/ObjectMeasures.h"

#include <QDialog>
#include <QString>
#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The dialogs around an object analysis: the "Object analysis" sheet with its three pages, and the
// exclusion dialogs its calculation page opens.

// Both limits of an exclusion, edited as decimal numbers between 0 and 9999999.
class CExcludeObjectDlg : public QDialog
{
    Q_OBJECT
public:
    enum Control {
        IdExcludeSmaller = 10253,
        IdExcludeGreater = 10255,
        IdSmallerLimit = 10257,
        IdGreaterLimit = 10258,
        IdSmallerUnit = 10256,
        IdGreaterUnit = 10259,
    };
    static constexpr double kMaximumLimit = 9999999.0;

    int m_bExcludeGreater = 0;
    int m_bExcludeSmaller = 0;
    QString m_strText1; // beside the smaller limit
    QString m_strText2; // beside the greater limit
    double m_dGreater = 0.0;
    double m_dSmaller = 0.0;

    // Presets the dialog from a criterion and takes its values back into one.
    void SetCriterion(const ObjectCriterionType &criterion);
    virtual void GetCriterion(ObjectCriterionType &criterion) const;

    void accept() override;

protected:
    CExcludeObjectDlg(const char *name, const QString &caption, QWidget *parent);
    void showEvent(QShowEvent *event) override;
    // The unit controls beside the limits; labels unless a subclass puts lists there.
    virtual QWidget *makeUnitControl(int id);
    virtual void showUnits();

private:
    QCheckBox *m_smaller = nullptr;
    QCheckBox *m_greater = nullptr;
    QLineEdit *m_smallerLimit = nullptr;
    QLineEdit *m_greaterLimit = nullptr;

protected:
    QWidget *m_smallerUnit = nullptr;
    QWidget *m_greaterUnit = nullptr;
    void build();
};

// Area: each limit in the calibrated area unit or in pixels.
class CExcludeAreaDlg : public CExcludeObjectDlg
{
    Q_OBJECT
public:
    CExcludeAreaDlg(const QString &unit, QWidget *parent = nullptr);
    int m_nSmallerUnit = 0; // 0 the calibrated unit, 1 pixels
    int m_nGreaterUnit = 0;
    void GetCriterion(ObjectCriterionType &criterion) const override;
    void SetUnits(int smaller, int greater);

protected:
    QWidget *makeUnitControl(int id) override;
    void showUnits() override;

private:
    QString m_unit;
};

// Lengths: both labels show the image's unit.
class CExcludePerimeterDlg : public CExcludeObjectDlg
{
    Q_OBJECT
public:
    CExcludePerimeterDlg(const QString &unit, QWidget *parent = nullptr);
};

class CExcludeLengthDlg : public CExcludeObjectDlg
{
    Q_OBJECT
public:
    CExcludeLengthDlg(const QString &unit, QWidget *parent = nullptr);
};

class CExcludeFerretLengthDlg : public CExcludeObjectDlg
{
    Q_OBJECT
public:
    CExcludeFerretLengthDlg(const QString &unit, QWidget *parent = nullptr);
};

class CExcludeCompactnessDlg : public CExcludeObjectDlg
{
    Q_OBJECT
public:
    explicit CExcludeCompactnessDlg(QWidget *parent = nullptr);
};

// "Exclude objects by position": objects touching a side of the region of interest.
class CExcludeObjectPositionDlg : public QDialog
{
    Q_OBJECT
public:
    enum Control { IdLeft = 10273, IdTop = 10274, IdRight = 10275, IdBottom = 10276 };
    explicit CExcludeObjectPositionDlg(QWidget *parent = nullptr);

    int m_bTop = 0;
    int m_bRight = 0;
    int m_bBottom = 0;
    int m_bLeft = 0;

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::array<QCheckBox *, 4> m_boxes{}; // top, right, bottom, left
};

// "Calculations": what the analysis computes, and the criteria that leave objects out.
class CCalculationSetupPage : public QWidget
{
    Q_OBJECT
public:
    enum Control {
        IdNumberOfObjects = 10228,
        IdArea = 10227,
        IdAreaFraction = 10230,
        IdPerimeter = 10235,
        IdLength = 10236,
        IdFeret = 10238,
        IdCompactness = 10237,
        IdCenterOfGravity = 10229,
        IdPosition = 10231,
        IdExcludeArea = 10239,
        IdExcludePerimeter = 10251,
        IdExcludeLength = 10252,
        IdExcludeFeret = 10023,
        IdExcludeCompactness = 10245,
        IdExcludePosition = 10250,
        IdRemoveAll = 10254,
    };
    CCalculationSetupPage(const QString &unit, QWidget *parent = nullptr);

    CalculationSettingsType m_settings;

    // The controls show the settings / the settings take the controls.
    void UpdateControls();
    void ReadControls();
    void OnExclude(int buttonId);
    void OnRemoveAll();

private:
    QString m_unit;
    std::array<QCheckBox *, 9> m_checks{};
    std::array<QPushButton *, 6> m_excludeButtons{};
    void enableButtons();
};

// "View objects": outline, centre cross, numbers and solid fill of included and excluded objects.
class CShowObjectSettingsPage : public QWidget
{
    Q_OBJECT
public:
    explicit CShowObjectSettingsPage(QWidget *parent = nullptr);
    CalculationShowSettingsType m_settings;
    void UpdateControls();
    void ReadControls();

private:
    std::array<QCheckBox *, 8> m_checks{};
};

// "Advanced settings": filling holes and marking every object excluded at first.
class CAdvancedSettingsPage : public QWidget
{
    Q_OBJECT
public:
    explicit CAdvancedSettingsPage(QWidget *parent = nullptr);
    AdvancedCalculationSettingsType m_settings;
    void UpdateControls();
    void ReadControls();

private:
    QCheckBox *m_fillHoles = nullptr;
    QCheckBox *m_initiallyExcluded = nullptr;
};

// The "Object analysis" sheet: the three pages, or the object display page alone.
class CObjectAnalysisSheet : public QDialog
{
    Q_OBJECT
public:
    CObjectAnalysisSheet(bool allPages, const QString &unit, QWidget *parent = nullptr);

    CCalculationSetupPage *GetCalculationPage() const { return m_calculation; }
    CShowObjectSettingsPage *GetShowPage() const { return m_show; }
    CAdvancedSettingsPage *GetAdvancedPage() const { return m_advanced; }

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    CCalculationSetupPage *m_calculation = nullptr;
    CShowObjectSettingsPage *m_show = nullptr;
    CAdvancedSettingsPage *m_advanced = nullptr;
};

// Runs the sheet over the measurement's calculation, show and advanced settings; only OK copies the
// pages back. True on OK.
bool RunObjectAnalysisSheet(CLabelMeasure &measure, const QString &unit, QWidget *parent);
// Runs the sheet with the object display page alone over the settings' display part; true on OK.
bool RunShowObjectSettingsSheet(CLabelMeasureSettings &settings, QWidget *parent);
