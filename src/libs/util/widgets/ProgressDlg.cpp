#include "libs/util/widgets/ProgressDlg.h"

#include <QProgressDialog>
#include <QString>

#include <algorithm>
#include <cstdlib>

namespace {

// A click's work ends long before this; only work the operator waits for shows the window.
int showAfterMs = 400;

} // namespace

CProgressDlg::CProgressDlg(QWidget *parent) : CProgressDlg(parent, QString()) {}

CProgressDlg::CProgressDlg(QWidget *parent, const QString &text)
{
    m_dialog = new QProgressDialog(text, QString(), m_lower, m_upper, parent);
    m_dialog->setObjectName(QStringLiteral("ProgressDlg"));
    // No Cancel: the work behind it cannot be left half done.
    m_dialog->setCancelButton(nullptr);
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setMinimumDuration(showAfterMs);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setValue(m_lower);
}

void CProgressDlg::SetShowDelay(int milliseconds)
{
    showAfterMs = std::max(0, milliseconds);
}

CProgressDlg::~CProgressDlg()
{
    delete m_dialog.data();
}

void CProgressDlg::SetRange(int lower, int upper)
{
    m_lower = lower;
    m_upper = std::max(lower, upper);
    m_position = std::clamp(m_position, m_lower, m_upper);
    if (m_dialog)
        m_dialog->setRange(m_lower, m_upper);
    show(true);
}

void CProgressDlg::SetStep(int step)
{
    m_step = step;
}

void CProgressDlg::SetPos(int position)
{
    m_position = std::clamp(position, m_lower, m_upper);
    show(false);
}

void CProgressDlg::OffsetPos(int amount)
{
    SetPos(m_position + amount);
}

void CProgressDlg::StepIt()
{
    // Like a progress bar control, stepping past the end starts over.
    m_position += m_step;
    if (m_position > m_upper)
        m_position = m_lower + (m_position - m_upper - 1);
    show(false);
}

void CProgressDlg::show(bool force)
{
    if (!m_dialog)
        return;
    // Work stepped once per pixel would spend its time drawing the bar: it is told of every
    // hundredth of the range, and of the end.
    const int span = std::max(1, (m_upper - m_lower) / 100);
    if (!force && std::abs(m_position - m_shown) < span && m_position != m_upper)
        return;
    m_shown = m_position;
    m_dialog->setValue(m_position);
}
