#pragma once

#include <QDialog>
#include <QString>

class QButtonGroup;
class QLabel;

// "Select bitplanes to show": a caption, a text and a choice of any of the 16 bitplanes, named by the
// application's bitplane names; m_nMask holds the chosen planes (bit n-1 = bitplane n).
class CShowBitplanesDlg : public QDialog
{
    Q_OBJECT
public:
    CShowBitplanesDlg(const QString &caption, const QString &text, QWidget *parent = nullptr);

    int m_nMask = 0;

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QButtonGroup *m_planes = nullptr;
};

// "Auto Threshold Settings": the destination bitplane (one of 16) and the polarity (1 objects darker
// than the background, 0 brighter).
class CBitplaneBuffer;
class CAutoThresholdSettingsDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CAutoThresholdSettingsDlg(CBitplaneBuffer *bitplanes, QWidget *parent = nullptr);

    int m_nBitplane = 0;
    int m_nPolarity = 1;

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QButtonGroup *m_planes = nullptr;
    QButtonGroup *m_polarity = nullptr;
};
