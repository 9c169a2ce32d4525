#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class CImageInfo;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;

// "Fixed size ROI": the width and height of a rectangular region in a unit, and whether it is
// centred or placed by the user; shows the region's area and the image's field of view in that unit.
// Set the members before running it and read them after OK.
class CSetupFixedSizeROIDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CSetupFixedSizeROIDlg(const CImageInfo *image, QWidget *parent = nullptr);

    // The units the region's size can be given in, in the list's order.
    static const QStringList &Units();
    // The index of a unit in that list ("um" is "µm"); 0 for an unknown unit.
    static int UnitIndex(const QString &unit);
    // "(area unit²)" with four decimals, in the user's locale.
    static QString AreaText(double width, double height, const QString &unit);
    // A length of the image's field of view, converted to the region's unit when the two differ.
    static QString FieldOfViewText(double value, const QString &imageUnit, const QString &roiUnit);

    double m_dROIWidth = 10.0;
    double m_dROIHeight = 10.0;
    QString m_strROIUnit = QStringLiteral("um");
    int m_nPositionMode = 0; // 0 centred, 1 custom position

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fillControls();
    void readEdits();
    void refreshTexts();
    void accept() override;

    double m_imageWidth = 0.0;
    double m_imageHeight = 0.0;
    QString m_imageUnit;

    QLineEdit *m_width = nullptr;
    QLineEdit *m_height = nullptr;
    QComboBox *m_unit = nullptr;
    QButtonGroup *m_position = nullptr;
    QLabel *m_area = nullptr;
    QLineEdit *m_fieldWidth = nullptr;
    QLineEdit *m_fieldHeight = nullptr;
    QLineEdit *m_fieldUnit = nullptr;
};
