#pragma once

#include <QDialog>

class QButtonGroup;

// "Select image buffer": one of the five image buffers, " 1" to " 5"; m_nIndex is 0..4.
class CSelectBufferIndexDlg : public QDialog
{
    Q_OBJECT
public:
    CSelectBufferIndexDlg(int index, QWidget *parent = nullptr);

    int m_nIndex;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void accept() override;

    QButtonGroup *m_buttons = nullptr;
};
