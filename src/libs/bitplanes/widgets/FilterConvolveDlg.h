#pragma once

#include "libs/bitplanes/FilterConvolveObj.h"

#include <QDialog>

class QCheckBox;
class QSpinBox;
class QTableWidget;

// Edits a convolution kernel: its width and height (1..31), the coefficients (-128..127, rows top
// first), the divisor (not 0) and whether the magnitude of the sum is taken. After OK GetKernel holds
// the edited kernel; Cancel leaves it as it was given.
class CFilterConvolveDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CFilterConvolveDlg(QWidget *parent = nullptr, const CFilterConvolveObj &kernel = {});

    const CFilterConvolveObj &GetKernel() const { return m_kernel; }
    QSpinBox *GetWidthBox() const { return m_width; }
    QSpinBox *GetHeightBox() const { return m_height; }
    QSpinBox *GetDivisorBox() const { return m_divisor; }
    QCheckBox *GetAbsoluteCheck() const { return m_absolute; }
    QTableWidget *GetCoefficientTable() const { return m_table; }

    void accept() override;

private:
    void resizeTable();

    CFilterConvolveObj m_kernel;
    QSpinBox *m_width;
    QSpinBox *m_height;
    QSpinBox *m_divisor;
    QCheckBox *m_absolute;
    QTableWidget *m_table;
};
