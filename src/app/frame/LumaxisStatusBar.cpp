#include "app/frame/LumaxisStatusBar.h"

#include <QLabel>

CLumaxisStatusBar::CLumaxisStatusBar(QWidget *parent)
    : QStatusBar(parent)
    , m_message(new QLabel(this))
{
    setObjectName(QStringLiteral("CLumaxisStatusBar"));
    setSizeGripEnabled(true);
    m_message->setObjectName(QStringLiteral("MessagePane"));
    addWidget(m_message, 1);
    CreateIndicators();
}

CLumaxisStatusBar::~CLumaxisStatusBar() = default;

void CLumaxisStatusBar::SetMessageText(const QString &text)
{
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
