#pragma once

#include <QDialog>

class QLabel;
class QSpinBox;

// "Resize Image": a factor in percent (1..1000, 100 at first) and the new size it gives, in integer
// arithmetic truncated toward zero. OK is refused while the new size has no pixel.
class CRescaleImageDlg : public QDialog
{
    Q_OBJECT
public:
    CRescaleImageDlg(int width, int height, QWidget *parent = nullptr);

    int GetNewWidth() const { return m_newWidth; }
    int GetNewHeight() const { return m_newHeight; }
    QSpinBox *GetFactorBox() const { return m_factor; }
    QString GetCurrentSizeText() const;
    QString GetNewSizeText() const;

    void accept() override;

private:
    void factorChanged();

    int m_width;
    int m_height;
    int m_newWidth = 0;
    int m_newHeight = 0;
    QSpinBox *m_factor;
    QLabel *m_currentSize;
    QLabel *m_newSize;
};
