#pragma once

#include <QDialog>

class CPointCountingMeasure;
class QFormLayout;
class QLabel;
class QLineEdit;

// "Point count": the modeless dialog beside a running point count. It shows the whole points, the
// half points, their total and the area fraction of the field, and the statistics over the fields
// counted so far; "Auto detect" marks hits from the bitplanes (and says so when they were not
// thresholded on the image counted), "Ready" ends the count. Its close
// box and Escape leave it open: only "Ready" (or the end of the count) takes it away. The position
// lives under "PointCountDlg".
class CPointCountDlg : public QDialog
{
    Q_OBJECT
public:
    CPointCountDlg(CPointCountingMeasure *measure, QWidget *parent = nullptr);
    ~CPointCountDlg() override;

    // Fills the count fields from the measurement.
    void UpdateCounts();
    // The measurement went; the buttons do nothing from now on.
    void DetachMeasure() { m_measure = nullptr; }
    CPointCountingMeasure *GetMeasure() const { return m_measure; }

    void OnAutoDetect();
    void OnReady();
    void reject() override {}

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QLineEdit *addField(const QString &name, const QString &label, QFormLayout *form);

    CPointCountingMeasure *m_measure = nullptr;
    double m_dTotal = 0.0;
    QLineEdit *m_whole = nullptr;
    QLineEdit *m_half = nullptr;
    QLineEdit *m_total = nullptr;
    QLineEdit *m_fraction = nullptr;
    QLineEdit *m_fields = nullptr;
    QLineEdit *m_mean = nullptr;
    QLineEdit *m_deviation = nullptr;
    QLineEdit *m_confidence = nullptr;
    QLineEdit *m_accuracy = nullptr;
    // Why the automatic detection marked nothing; shown only then.
    QLabel *m_otherImageNote = nullptr;
};
