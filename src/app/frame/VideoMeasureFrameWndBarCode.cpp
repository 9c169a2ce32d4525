// The image frame's keys: F11 and the bar-code reader that types like a keyboard.
#include "app/frame/VideoMeasureFrameWnd.h"

#include "app/start/measapp.h"
#include "libs/casedb/DatabaseUI.h"
#include "libs/util/EventLogger.h"
#include "platform/RegisteredMessages.h"
#include "platform/WaitCursor.h"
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

void CVideoMeasureFrameWnd::OnBarCodeKey(int character)
{
    const CLumaxisProperties *properties = GetAppProperties();
    if (!properties)
        return;
    const CBarCodeSettings &settings = properties->m_BarCodeSettings;
    switch (m_barCode.OnKey(character, CBarCodeScanner::TerminationCharacter(settings.m_strTerminationString))) {
    case CBarCodeScanner::Outcome::Ignored:
        return;
    case CBarCodeScanner::Outcome::Collected:
        if (!m_barCodeTimer) {
            m_barCodeTimer = new QTimer(this);
            m_barCodeTimer->setObjectName(QStringLiteral("BarCodeTimer"));
            m_barCodeTimer->setSingleShot(true);
            connect(m_barCodeTimer, &QTimer::timeout, this, [this] { OnBarCodeTimer(); });
        }
        m_barCodeTimer->start(CBarCodeScanner::GapMs);
        return;
    case CBarCodeScanner::Outcome::Scanned:
        break;
    }
    platform::WaitCursor wait;
    // Without a database the code is dropped when the gap has passed.
    if (!m_pDatabase)
        return;
    if (CreateCaseFromBarCode(m_barCode.GetText(), settings.m_strFieldName)) {
        m_barCode.Clear();
        setFocus();
        if (m_barCodeTimer)
            m_barCodeTimer->stop();
    }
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
        // The database reports its own failure; the case is opened for the operator.
        m_pDatabase->CreateCase(this, externalKey, 1, QString(), -1, role.departmentId);
        asked = true;
    } else {
        LOG_EVENT(LogFailure, QStringLiteral("Scanned bar code dropped: the user's department could not be read"),
                  QStringLiteral("CVideoMeasureFrameWnd::OnBarCodeKey"));
    }

    if (previous)
        defaults[found] = *previous;
    else if (appendedAt < defaults.size())
        defaults.removeAt(appendedAt);
    return asked;
}
