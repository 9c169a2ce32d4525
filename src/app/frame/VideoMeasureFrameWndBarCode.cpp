// The image frame's keys: F11 and the bar-code reader that types like a keyboard.
#include "app/frame/VideoMeasureFrameWnd.h"

#include "app/start/measapp.h"
#include "libs/casedb/DatabaseUI.h"
#include "libs/util/EventLogger.h"
#include "platform/RegisteredMessages.h"
#include "platform/widgets/WaitCursor.h"
#include "services/Accessors.h"
#include "settings/LumaxisProperties.h"

#include <QKeyEvent>
#include <QTimer>

#include <optional>

void CVideoMeasureFrameWnd::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F11 && !event->isAutoRepeat())
        platform::MessageHub::instance().send(handle(), platform::messages::RunHotKeyAction);
    CMeasureFrameWnd::keyPressEvent(event);
}

bool CVideoMeasureFrameWnd::IsBarCodeTimerActive() const
{
    return m_barCodeTimer && m_barCodeTimer->isActive();
}

void CVideoMeasureFrameWnd::OnBarCodeTimer()
{
    // The reader's clock decides whether the gap has passed; a timer that came early waits the rest.
    if (!m_barCodeTimer)
        return;
    if (m_barCode.OnGapTimer())
        m_barCodeTimer->stop();
    else
        m_barCodeTimer->start(m_barCode.RemainingMs());
}

bool CVideoMeasureFrameWnd::OnBarCodeKey(int character)
{
    const CLumaxisProperties *properties = GetAppProperties();
    if (!properties)
        return false;
    const CBarCodeSettings &settings = properties->m_BarCodeSettings;
    const CBarCodeScanner::Outcome outcome =
        m_barCode.OnKey(character, CBarCodeScanner::TerminationCharacter(settings.m_strTerminationString));
    switch (outcome) {
    case CBarCodeScanner::Outcome::Ignored:
        return false;
    case CBarCodeScanner::Outcome::Started:
    case CBarCodeScanner::Outcome::Collected:
        if (!m_barCodeTimer) {
            m_barCodeTimer = new QTimer(this);
            m_barCodeTimer->setObjectName(QStringLiteral("BarCodeTimer"));
            m_barCodeTimer->setSingleShot(true);
            connect(m_barCodeTimer, &QTimer::timeout, this, [this] { OnBarCodeTimer(); });
        }
        m_barCodeTimer->start(CBarCodeScanner::GapMs);
        break;
    case CBarCodeScanner::Outcome::Scanned:
        CaseFromScan();
        break;
    }
    return CBarCodeScanner::IsTaken(outcome);
}

void CVideoMeasureFrameWnd::CaseFromScan()
{
    const QString code = m_barCode.GetText();
    QString refusal = m_barCode.GetRefusal();
    // Every scan stands alone: the next one, however soon, starts from nothing.
    m_barCode.Clear();
    if (m_barCodeTimer)
        m_barCodeTimer->stop();
    platform::WaitCursor wait;
    if (refusal.isEmpty()) {
        const CLumaxisProperties *properties = GetAppProperties();
        if (!m_pDatabase)
            refusal = QStringLiteral("nobody is logged on to a case database");
        else if (!CreateCaseFromBarCode(code, properties->m_BarCodeSettings.m_strFieldName))
            refusal = QStringLiteral("the user's department could not be read");
    }
    if (!refusal.isEmpty()) {
        // Shown as far as it is text, and not so long that the status bar refuses it.
        QString shown;
        for (const QChar c : code.left(40))
            shown += c.isPrint() ? c : QChar(u'?');
        if (code.size() > 40)
            shown += QStringLiteral("...");
        const QString text = QStringLiteral("Bar code \"%1\": no case was made, %2.").arg(shown, refusal);
        LOG_EVENT(LogFailure, text, QStringLiteral("CVideoMeasureFrameWnd::OnBarCodeKey"));
        SetStatusBarText(text);
    }
    // The keyboard goes back to the image view, where the next scan arrives.
    if (QWidget *view = GetActiveView())
        view->setFocus();
    else
        setFocus();
}

bool CVideoMeasureFrameWnd::CreateCaseFromBarCode(const QString &code, const QString &fieldName)
{
    // The new case takes its fields from the database's default values: the configured field's
    // default holds the code for this one case.
    QList<CControlDefaultValue> &defaults = m_pDatabase->GetCaseFieldDefaults();
    qsizetype found = -1;
    for (qsizetype i = 0; i < defaults.size(); ++i) {
        if (defaults.at(i).GetFieldName().compare(fieldName, Qt::CaseInsensitive) == 0) {
            found = i;
            break;
        }
    }
    std::optional<CControlDefaultValue> previous;
    const qsizetype appendedAt = defaults.size();
    if (found >= 0) {
        previous = defaults.at(found);
        defaults[found].SetText(code);
    } else {
        defaults.append(CControlDefaultValue(fieldName, code));
    }

    bool asked = false;
    CDepartmentRole role;
    if (m_pDatabase->GetDepartmentRole(role)) {
        const auto *app = dynamic_cast<const CVideoMeasureApp *>(CMeasureApp::instance());
        const QString externalKey = app ? app->GetStartParameters().externalKey : QString();
        // The database reports its own failure. The case is opened for the operator, and the
        // keyboard stays with the image view, where the next scan arrives.
        m_pDatabase->CreateCase(this, externalKey, CDatabaseUI::OpenKeepingKeyboard, QString(), -1, role.departmentId);
        asked = true;
    }

    if (previous)
        defaults[found] = *previous;
    else if (appendedAt < defaults.size())
        defaults.removeAt(appendedAt);
    return asked;
}
