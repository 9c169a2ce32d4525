#pragma once

#include "libs/measures/ObjectMeasures.h"

#include <QDialog>
#include <QString>

#include <array>

class CImageInfo;
class QCheckBox;
class QLineEdit;
class QSpinBox;

// The setup pages of the bitplane measurement steps, run as modal dialogs and used as data carriers:
// the step sets the members, runs the page and takes them back after OK. Bitplane i is bit i of a
// mask (index 0 is bitplane 1).

// Field measurement: the bitplanes, the field features, the measurement's name and the variable
// that receives the value.
class CSetupFieldMeasurementsPage : public QDialog
{
    Q_OBJECT
public:
    explicit CSetupFieldMeasurementsPage(QWidget *parent = nullptr);

    quint16 m_nBitplaneMask = 0;
    CBitplaneFieldMeasureSettings m_settings;
    QString m_strName;
    QString m_strVariable;

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::array<QCheckBox *, 16> m_planes{};
    std::array<QCheckBox *, MeasureFieldFeatureCount> m_features{};
    QLineEdit *m_name = nullptr;
    QLineEdit *m_variable = nullptr;
};

// Object measurement on an image: the bitplanes, the object features and the measurement's name.
class CSetupObjectMeasurementsPage : public QDialog
{
    Q_OBJECT
public:
    explicit CSetupObjectMeasurementsPage(CImageInfo *image, QWidget *parent = nullptr);

    quint16 m_nBitplaneMask = 0;
    CBitplaneObjectMeasureSettings m_settings;
    QString m_strName;

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::array<QCheckBox *, 16> m_planes{};
    std::array<QCheckBox *, MeasureObjectFeatureCount> m_features{};
    QLineEdit *m_name = nullptr;
};

// Relative area: the bitplanes measured, the reference bitplane (-1 the region of interest) and the
// measurement's name.
class CSetupRelativeAreaMeasurePage : public QDialog
{
    Q_OBJECT
public:
    explicit CSetupRelativeAreaMeasurePage(QWidget *parent = nullptr);

    int m_nReference = -1;
    std::array<int, 16> m_selected{};
    QString m_strName;

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::array<QCheckBox *, 16> m_planes{};
    QSpinBox *m_reference = nullptr;
    QLineEdit *m_name = nullptr;
};
