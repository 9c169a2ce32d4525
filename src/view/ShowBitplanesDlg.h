#pragma once

#include "libs/bitplanes/ThresholdParams.h"

#include <QDialog>
#include <QString>

class CBitplaneBuffer;
class CSelectBitplaneCtrl;
class QGroupBox;

// The bitplane pickers: each owns a CSelectBitplaneCtrl of the bitplane library and hands the chosen
// planes back to its caller; masks have bit n-1 = bitplane n.

// "Select bitplane": one click on a plane chooses it and closes the dialog.
class CSelectSingleBitplaneDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CSelectSingleBitplaneDlg(QWidget *parent = nullptr);

    QString m_strCaption; // empty keeps "Select bitplane"
    int m_nMask = 0;      // in: the plane pressed at the start; out: the plane chosen

    CSelectBitplaneCtrl *GetPicker() const { return m_picker; }
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    CSelectBitplaneCtrl *m_picker = nullptr;
    bool m_started = false;
};

// "Select bitplanes to show": a caption, a group text and a choice of any of the 16 bitplanes.
class CShowBitplanesDlg : public QDialog
{
    Q_OBJECT
public:
    CShowBitplanesDlg(const QString &caption, const QString &text, QWidget *parent = nullptr);

    int m_nMask = 0;

    CSelectBitplaneCtrl *GetPicker() const { return m_picker; }
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    CSelectBitplaneCtrl *m_picker = nullptr;
    bool m_started = false;
};

// "Auto Threshold Settings": the destination bitplane (one of 16) and the polarity (1 objects darker
// than the background, 0 brighter). While it is open the picked plane is shown on the view (the
// parent), which hears "BitplaneBufferChanged"; Cancel shows the planes shown before.
class CAutoThresholdSettingsDlg : public QDialog
{
    Q_OBJECT
public:
    // The dialog opens with values (the first plane and darker objects when none are given).
    explicit CAutoThresholdSettingsDlg(CBitplaneBuffer *bitplanes, const AutoThresholdParams &values = {1, 0},
                                       QWidget *parent = nullptr);

    // The values chosen, to be read after OK.
    const AutoThresholdParams &GetValues() const { return m_values; }

    CSelectBitplaneCtrl *GetPicker() const { return m_picker; }
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void onSelectionUpdated();
    void notifyView();

    AutoThresholdParams m_values;
    CBitplaneBuffer *m_bitplanes;
    int m_shownBefore = 0;
    CSelectBitplaneCtrl *m_picker = nullptr;
    class QButtonGroup *m_polarity = nullptr;
    bool m_started = false;
};
