#include "app/frame/LumaxisStatusBar.h"

#include "resources/CommandIds.h"

#include <QLabel>
#include <QProgressBar>
#include <QThread>

#include <algorithm>

CLumaxisStatusBar::CLumaxisStatusBar(QWidget *parent)
    : QStatusBar(parent)
    , m_message(new QLabel(this))
{
    setObjectName(QStringLiteral("CLumaxisStatusBar"));
    setSizeGripEnabled(true);
    m_message->setObjectName(QStringLiteral("MessagePane"));
    // The line shows texts of routines, bar codes and file names: as they stand, never as markup.
    m_message->setTextFormat(Qt::PlainText);
    addWidget(m_message, 1);
    CreateIndicators();
}

CLumaxisStatusBar::~CLumaxisStatusBar() = default;

void CLumaxisStatusBar::SetMessageText(const QString &text)
{
    // A command's prompt (the pointer resting on the button that started a run) would otherwise
    // cover what the program says until the pointer moves.
    if (!currentMessage().isEmpty())
        clearMessage();
    m_message->setText(text);
}

QString CLumaxisStatusBar::GetMessageText() const
{
    return m_message->text();
}

void CLumaxisStatusBar::RefreshIndicators()
{
    ++m_refreshCount;
    UpdateIndicators();
}

// ---- Progress

void CLumaxisStatusBar::CreateProgressControl()
{
    if (m_progress)
        return;
    // Inside the message line, so the caption and the bar read as one.
    m_progress = new QProgressBar(m_message);
    m_progress->setObjectName(QStringLiteral("ProgressControl"));
    m_progress->setProperty("controlId", ID_PROGRESS_CONTROL);
    m_progress->setTextVisible(false);
    m_progress->hide();
    m_nProgressWidth = ProgressWidth;
}

void CLumaxisStatusBar::showProgressCaption()
{
    SetMessageText(m_progressCaption + QStringLiteral("    "));
}

void CLumaxisStatusBar::placeProgressControl()
{
    if (!m_progress)
        return;
    const int textWidth = m_message->fontMetrics().horizontalAdvance(m_message->text());
    m_progress->setGeometry(textWidth + 10, 1, m_nProgressWidth, std::max(m_message->height() - 2, 1));
}

bool CLumaxisStatusBar::ShowProgress(bool show, const QString &caption)
{
    const bool wasShown = m_bProgressShown;
    CreateProgressControl();
    if (show) {
        m_nProgressUpper = 100;
        m_nProgressStep = 1;
        m_nProgressPos = 0;
        m_progressCaption = caption;
        m_progress->setRange(0, m_nProgressUpper);
        m_progress->setValue(0);
    }
    m_bProgressShown = show;
    showProgressCaption();
    if (show) {
        placeProgressControl();
        m_progress->show();
        // Long work runs on this thread: paint now, or nothing shows until it is done.
        repaint();
        m_message->repaint();
        m_progress->repaint();
    } else {
        m_progress->hide();
        m_progressCaption.clear();
        SetMessageText(QString());
    }
    return wasShown;
}

void CLumaxisStatusBar::SetProgressCaption(const QString &caption)
{
    m_progressCaption = caption;
    showProgressCaption();
    placeProgressControl();
}

void CLumaxisStatusBar::SetProgressRange(int upper)
{
    CreateProgressControl();
    m_nProgressUpper = upper;
    m_progress->setRange(0, std::max(upper, 0));
}

void CLumaxisStatusBar::SetProgressPos(int position)
{
    CreateProgressControl();
    showProgressCaption();
    m_nProgressPos = position;
    m_progress->setValue(std::clamp(position, 0, std::max(m_nProgressUpper, 0)));
    m_progress->repaint();
}

void CLumaxisStatusBar::OffsetProgressPos(int amount)
{
    SetProgressPos(m_nProgressPos + amount);
}

void CLumaxisStatusBar::SetProgressStep(int step)
{
    m_nProgressStep = step;
}

void CLumaxisStatusBar::StepProgress()
{
    CreateProgressControl();
    showProgressCaption();
    m_nProgressPos += m_nProgressStep;
    if (m_nProgressPos <= m_nProgressUpper) {
        m_progress->setValue(m_nProgressPos);
        m_progress->repaint();
    }
}

void CLumaxisStatusBar::CompleteProgress()
{
    CreateProgressControl();
    showProgressCaption();
    m_nProgressPos = m_nProgressUpper;
    m_progress->setValue(std::max(m_nProgressUpper, 0));
    m_progress->repaint();
    // A full bar that vanished at once would not be seen.
    QThread::msleep(200);
}

QProgressBar *CLumaxisStatusBar::GetProgressControl() const
{
    return m_progress.data();
}
