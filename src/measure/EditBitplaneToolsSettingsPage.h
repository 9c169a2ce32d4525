#pragma once

#include <QDialog>

class QLineEdit;

// "Settings": the line thicknesses of the bitplane edit tools (pen, line, eraser). Each number has
// up and down buttons that step within 1..20; a number typed outside that range is kept as typed
// (the tools hold their sizes to 1..20 when they are made).
class CEditBitplaneToolsSettingsPage : public QDialog
{
    Q_OBJECT
public:
    explicit CEditBitplaneToolsSettingsPage(QWidget *parent = nullptr);

    int m_nPenThickness = 2;
    int m_nLineThickness = 2;
    int m_nErasePenThickness = 5;

    static constexpr int kMinimum = 1;
    static constexpr int kMaximum = 20;

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *addRow(class QFormLayout *form, const QString &label, const QString &name);

    QLineEdit *m_pen = nullptr;
    QLineEdit *m_line = nullptr;
    QLineEdit *m_eraser = nullptr;
    bool m_started = false;
};
