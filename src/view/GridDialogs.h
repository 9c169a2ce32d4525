#pragma once

#include "libs/imaging/ColorRef.h"

#include <QDialog>
#include <QString>

#include <array>

class ImageViewModel;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QSpinBox;

// "Set square net grid": the modeless dialog of the adjustable rectangle net. The cell size and
// the four margins are shown and kept in a display unit (the report unit of the image's unit, or
// the image's own unit when that is not a known length); each edit applies the net in the view at
// once. Its buttons never destroy it: Apply, Enter and Escape apply and hide, the close box hides.
// The values live in the profile (section "GRID"), the position under "GRIDWnd".
class CSetRectangleNetGrid : public QDialog
{
    Q_OBJECT
public:
    CSetRectangleNetGrid(ImageViewModel *view, QWidget *parent = nullptr);
    ~CSetRectangleNetGrid() override;

    // Writes the seven values and the window position to the profile.
    virtual void SaveSettings();
    // Reads the edits, puts cell sizes not above 0 back to 10, holds the values inside the view's
    // image (cells at least two pixels), and shows them again. False when an edit holds no number:
    // the operator is told and the edit shows its last value.
    bool Normalise();
    // Normalises and hands the six values, in the image's unit, to the view's rectangle net.
    void Apply();
    // The six values (width, height, left, top, right, bottom) converted to the image's unit.
    std::array<double, 6> GetValuesInImageUnit() const;
    QString GetDisplayUnit() const { return m_strUnit; }
    // Enter and Escape: both apply the values and hide the dialog.
    void accept() override;
    void reject() override;

    int m_bLink = 0;
    double m_dWidth = 10.0;
    double m_dHeight = 10.0;
    double m_dLeft = 0.0;
    double m_dTop = 0.0;
    double m_dRight = 0.0;
    double m_dBottom = 0.0;
    double m_dImageWidth = 0.0;
    double m_dImageHeight = 0.0;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The unit the values are shown in and its type (-1 for the image's own unknown unit).
    void workOutDisplayUnit();
    int imageUnitType() const;
    bool readEdits();
    void writeEdits();
    void applyAndHide();

    ImageViewModel *m_view = nullptr;
    QString m_strUnit;
    int m_nUnitType = -1;
    bool m_applying = false;

    QLineEdit *m_imageWidth = nullptr;
    QLineEdit *m_imageHeight = nullptr;
    std::array<QLineEdit *, 6> m_edits{};
    std::array<QLabel *, 4> m_unitLabels{};
    QLabel *m_heightLabel = nullptr;
    QCheckBox *m_link = nullptr;
};

// "Grid properties": colour and line width of every grid. The caller sets the two members, runs
// it, and takes them back after OK.
class CGridPropertiesDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CGridPropertiesDlg(QWidget *parent = nullptr);

    int m_nThickness = 1;
    COLORREF m_color = 65280;

    // "Change color...": the colour dialog, preset to the colour; its choice is taken on OK.
    void ChangeColor();

protected:
    void showEvent(QShowEvent *event) override;
    void accept() override;

private:
    void showColor();

    QFrame *m_swatch = nullptr;
    QSpinBox *m_thickness = nullptr;
};
