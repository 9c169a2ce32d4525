/*
 * Shows a point count in read-only fields and passes the two button presses on to the measurement.
 * The dialog works nothing out itself: UpdateCounts pulls the values from the measurement, which
 * calls it after a click, a detection or new field statistics. The two objects point at each
 * other, so the measurement detaches itself before the dialog's deferred deletion, and the methods
 * that use the pointer test it first. The window position is loaded at the end of construction and
 * stored on "Ready", on a close request and on destruction.
 */
#include "measure/PointCountDlg.h"

#include "libs/measures/Measure.h"
#include "libs/util/widgets/WndPos.h"
#include "measure/PointCountingMeasure.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Loading and saving must use the same key, or the stored position is not found again.
const QString kPointCountWindowName = QStringLiteral("PointCountDlg");

// A field is never narrower than its text, so a value stays readable however small the dialog was
// left; the widest value a count shows is a percentage such as "100.00 %".
void fitText(QLineEdit *edit, const QString &text)
{
    // The frame counts twice, once for each side; the 8 extra pixels keep the text off the edges.
    const int needed = edit->fontMetrics().horizontalAdvance(text) + edit->textMargins().left()
                       + edit->textMargins().right() + 2 * edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 8;
    // The minimum width grows and does not shrink, so the fields stay steady when a shorter value
    // follows a longer one.
    if (edit->minimumWidth() < needed)
        edit->setMinimumWidth(needed);
}

} // namespace

CPointCountDlg::CPointCountDlg(CPointCountingMeasure *measure, QWidget *parent)
    : QDialog(parent, Qt::Tool)
    , m_measure(measure)
{
    setObjectName(QStringLiteral("CPointCountDlg"));
    setWindowTitle(QStringLiteral("Point count"));
    setModal(false);

    auto *counts = new QFormLayout;
    m_whole = addField(QStringLiteral("WholePoints"), QStringLiteral("Whole points:"), counts);
    m_half = addField(QStringLiteral("HalfPoints"), QStringLiteral("Half points:"), counts);
    m_total = addField(QStringLiteral("Total"), QStringLiteral("Total:"), counts);
    m_fraction = addField(QStringLiteral("AreaFraction"), QStringLiteral("Area fraction:"), counts);

    auto *fieldsBox = new QGroupBox(QStringLiteral("All fields"), this);
    auto *statistics = new QFormLayout(fieldsBox);
    m_fields = addField(QStringLiteral("Fields"), QStringLiteral("Fields:"), statistics);
    m_mean = addField(QStringLiteral("MeanFraction"), QStringLiteral("Mean area fraction:"), statistics);
    m_deviation = addField(QStringLiteral("StandardDeviation"), QStringLiteral("Standard deviation:"), statistics);
    m_confidence = addField(QStringLiteral("Confidence95"), QStringLiteral("95% confidence interval:"), statistics);
    m_accuracy = addField(QStringLiteral("RelativeAccuracy"), QStringLiteral("Relative accuracy:"), statistics);

    auto *note = new QLabel(QStringLiteral("The auto detect function uses bitplanes to detect hits. See Measurement "
                                           "settings/Point counting to set which bitplanes. Preferably use a script "
                                           "to compute the bitplanes."),
                            this);
    note->setWordWrap(true);
    m_otherImageNote = new QLabel(platform::loadString(IDS_POINT_COUNT_PLANES_OF_OTHER_IMAGE), this);
    m_otherImageNote->setObjectName(QStringLiteral("OtherImageNote"));
    m_otherImageNote->setWordWrap(true);
    m_otherImageNote->setVisible(false);

    auto *autoDetect = new QPushButton(QStringLiteral("Auto detect"), this);
    autoDetect->setObjectName(QStringLiteral("AutoDetect"));
    // Push buttons in a QDialog are auto-default, so Enter could press one. Switched off here and
    // on "Ready", where a stray Enter would end the count.
    autoDetect->setAutoDefault(false);
    connect(autoDetect, &QPushButton::clicked, this, &CPointCountDlg::OnAutoDetect);
    auto *ready = new QPushButton(QStringLiteral("Ready"), this);
    ready->setObjectName(QStringLiteral("Ready"));
    ready->setAutoDefault(false);
    connect(ready, &QPushButton::clicked, this, &CPointCountDlg::OnReady);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(autoDetect);
    buttons->addStretch(1);
    buttons->addWidget(ready);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(counts);
    layout->addWidget(fieldsBox);
    layout->addWidget(m_otherImageNote);
    layout->addWidget(note);
    layout->addLayout(buttons);

    LoadWndPosFromRegistry(this, kPointCountWindowName, WndPosKeepSize);
    // Runs while the measurement is still inside its own constructor, so the measurement must have
    // its settings and grid size in place before it creates the dialog.
    UpdateCounts();
}

CPointCountDlg::~CPointCountDlg()
{
    SaveWndPosToRegistry(this, kPointCountWindowName);
}

QLineEdit *CPointCountDlg::addField(const QString &name, const QString &label, QFormLayout *form)
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    // Without focus the fields take no keyboard input away from the rest of the window.
    edit->setFocusPolicy(Qt::NoFocus);
    // Starts at the width of a full percentage in the user's locale, so ordinary values do not
    // widen the field later.
    fitText(edit, QLocale().toString(100.0, 'f', 2) + QStringLiteral(" %"));
    form->addRow(label, edit);
    return edit;
}

void CPointCountDlg::UpdateCounts()
{
    // Null once DetachMeasure has run; the fields then keep their last values.
    if (!m_measure)
        return;
    const QLocale locale;
    m_dTotal = m_measure->GetNoOfObjects();
    m_whole->setText(locale.toString(m_measure->GetWholePoints(), 'f', 0));
    // Shows what the half hits add to the total, not how many there are: three half hits read 1.5.
    // Hence one decimal here and in the total, and none for the whole points.
    m_half->setText(locale.toString(m_measure->GetHalfPoints(), 'f', 1));
    m_total->setText(locale.toString(m_dTotal, 'f', 1));
    m_fraction->setText(m_measure->GetFormatedValue(ValuePointFraction));
    m_fields->setText(m_measure->GetFormatedValue(ValuePointFields));
    m_mean->setText(m_measure->GetFormatedValue(ValuePointFieldMean));
    m_deviation->setText(m_measure->GetFormatedValue(ValuePointFieldDeviation));
    m_confidence->setText(m_measure->GetFormatedValue(ValuePointFieldConfidence));
    m_accuracy->setText(m_measure->GetFormatedValue(ValuePointFieldAccuracy));
    const bool otherImage = m_measure->PlanesAreOfAnotherImage();
    // True when the note's state disagrees with the measurement. isHidden tells whether the note
    // itself was hidden, while isVisible would also be false as long as the dialog is not shown,
    // as during construction.
    if (otherImage == m_otherImageNote->isHidden()) {
        m_otherImageNote->setVisible(otherImage);
        // The dialog grows by the note rather than squeezing the fields above it.
        if (otherImage && layout()) {
            layout()->activate();
            // sizeHint includes the note only after the layout has been activated. expandedTo
            // takes the larger of each dimension, so a dialog the operator made bigger keeps its
            // size.
            resize(size().expandedTo(sizeHint()));
        }
    }
    for (QLineEdit *edit : {m_whole, m_half, m_total, m_fraction, m_fields, m_mean, m_deviation, m_confidence, m_accuracy})
        fitText(edit, edit->text());
}

void CPointCountDlg::OnAutoDetect()
{
    if (m_measure)
        m_measure->AutoDetectFromDialog();
}

void CPointCountDlg::OnReady()
{
    // Stored first, because OnDialogClosed hides this dialog, clears m_measure and schedules the
    // deletion. Nothing after that call may use the measurement.
    SaveWndPosToRegistry(this, kPointCountWindowName);
    if (m_measure)
        m_measure->OnDialogClosed();
}

void CPointCountDlg::closeEvent(QCloseEvent *event)
{
    // The count goes on; only "Ready" ends it.
    SaveWndPosToRegistry(this, kPointCountWindowName);
    // An ignored close event leaves the window open. Escape goes through reject, which is empty,
    // so it has no effect either.
    event->ignore();
}
