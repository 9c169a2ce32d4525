#pragma once

#include <QDialog>

class QCheckBox;

// Asks which overlays go into the saved image: annotations, measurements, selected bitplanes. A
// choice is offered only when the image has something of that kind; offered choices start ticked.
class CBurnInDlg : public QDialog
{
    Q_OBJECT
public:
    CBurnInDlg(int annotations, int measurements, int bitplanes, QWidget *parent = nullptr);

    bool BurnInAnnotations() const;
    bool BurnInMeasurements() const;
    bool BurnInBitplanes() const;
    void SetChoices(bool annotations, bool measurements, bool bitplanes);

private:
    QCheckBox *m_annotations;
    QCheckBox *m_measurements;
    QCheckBox *m_bitplanes;
};
