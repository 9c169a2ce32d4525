/*
 * Keeps the stage pattern list and a raw pointer to its current pattern, and turns that pattern
 * into the plain value handed to callers. Load fills the list from the pattern file and finds the
 * current pattern by the name in the profile; an accepted edit writes the list back, while the
 * name is stored separately by SaveCurrentName. The pointer refers to an object of the list, so
 * the code clears or rechecks it wherever the list may have changed.
 */
#include "routine/editor/StagePatterns.h"

#include "libs/util/EventLogger.h"
#include "platform/ProfileStore.h"
#include "platform/Prompts.h"
#include "routine/editor/PatternDialogs.h"

#include <QDir>

namespace {

const QString kPatternSection = QStringLiteral("Pattern");
const QString kCurrentPattern = QStringLiteral("CurrentPattern");

} // namespace

CStagePatterns::CStagePatterns()
    : CStagePatterns(CPatternObjectList::DefaultPath())
{
}

CStagePatterns::CStagePatterns(const QString &patternFile)
    : m_patternFile(patternFile)
{
}

void CStagePatterns::Load()
{
    LOG_EVENT(4, QStringLiteral("Loading pattern list..."), QStringLiteral("CStagePatterns::Load"));
    // Cleared before the list is read again, so that the pointer cannot outlast the patterns it
    // referred to.
    m_pCurrentPattern = nullptr;
    m_list.LoadPatternFile(m_patternFile);
    const QString name = platform::ProfileStore::instance().readString(kPatternSection, kCurrentPattern);
    m_pCurrentPattern = m_list.FindLastByName(name);
}

void CStagePatterns::SaveCurrentName() const
{
    if (m_pCurrentPattern)
        platform::ProfileStore::instance().writeString(kPatternSection, kCurrentPattern, m_pCurrentPattern->m_strName);
}

bool CStagePatterns::EditStagePatterns(QWidget *parent, const std::optional<services::FieldOfView> &fieldOfView)
{
    CPatternSetupDialog dialog(m_list, fieldOfView, parent);
    dialog.m_pSelectedPattern = m_pCurrentPattern;
    // The dialog works on m_list itself, so even a cancelled run can leave m_pCurrentPattern
    // pointing to a deleted pattern; hence the lookup in the other branch, which compares the
    // pointer without reading through it.
    const bool ok = platform::Prompts::current().runDialog(dialog) == QDialog::Accepted;
    if (ok) {
        SetCurrentPattern(dialog.m_pSelectedPattern);
        saveList();
    } else if (m_list.IndexOf(m_pCurrentPattern) < 0) {
        // The current pattern was removed and deleted in the dialog.
        m_pCurrentPattern = nullptr;
    }
    // Tells only that OK was chosen: it is also true when the operator gave up saving the file.
    return ok;
}

void CStagePatterns::saveList() const
{
    // The patterns live on in memory; the operator can free space or fix the folder and try again
    // rather than find them gone at the next start.
    QString error;
    while (!m_list.SavePatternFile(m_patternFile, &error)) {
        const QString text = QStringLiteral("The stage patterns could not be saved in \"%1\": %2\n\n"
                                            "The changes are lost at the next start unless the file can be written.")
                                 .arg(QDir::toNativeSeparators(m_patternFile), error);
        if (platform::Prompts::current().messageBox(text, platform::Prompts::Buttons::RetryCancel,
                                                    platform::Prompts::Icon::Error)
            != platform::Prompts::Button::Retry)
            return;
    }
}

void CStagePatterns::SetCurrentPattern(CPatternObject *pattern)
{
    // The membership test turns a pattern from outside the list into null, so later reads go
    // through a pattern the list holds.
    m_pCurrentPattern = m_list.IndexOf(pattern) >= 0 ? pattern : nullptr;
}

std::optional<services::StagePattern> CStagePatterns::GetCurrentStagePattern() const
{
    if (!m_pCurrentPattern)
        return std::nullopt;
    services::StagePattern pattern;
    pattern.name = m_pCurrentPattern->m_strName;
    pattern.columns = m_pCurrentPattern->m_nFieldsAcross;
    pattern.rows = m_pCurrentPattern->m_nFieldsDown;
    pattern.distanceX = m_pCurrentPattern->m_dDistanceX;
    pattern.distanceY = m_pCurrentPattern->m_dDistanceY;
    pattern.equalToFieldOfView = m_pCurrentPattern->m_nDistanceMode == CPatternObject::DistanceFieldOfView;
    // The flag keeps the result of the last call that passed a field of view, whatever the
    // pattern's mode, so it counts only for a pattern in field of view mode.
    pattern.fieldOfViewUnknown = pattern.equalToFieldOfView && m_fieldOfViewUnknown;
    return pattern;
}

std::optional<services::StagePattern>
CStagePatterns::GetCurrentStagePattern(const std::optional<services::FieldOfView> &fieldOfView)
{
    if (m_pCurrentPattern) {
        const double x = m_pCurrentPattern->m_dDistanceX;
        const double y = m_pCurrentPattern->m_dDistanceY;
        FollowFieldOfView(*m_pCurrentPattern, fieldOfView);
        m_fieldOfViewUnknown = !fieldOfView;
        // Logs only a real change: stored 0.5 x 0.4 with a field of 0.6 x 0.4 is logged once, and
        // the next call with the same field finds equal values and stays silent.
        if (x != m_pCurrentPattern->m_dDistanceX || y != m_pCurrentPattern->m_dDistanceY)
            LOG_EVENT(4,
                      QStringLiteral("Pattern \"%1\" steps one field of view: %2 x %3 mm")
                          .arg(m_pCurrentPattern->m_strName)
                          .arg(m_pCurrentPattern->m_dDistanceX)
                          .arg(m_pCurrentPattern->m_dDistanceY),
                      QStringLiteral("CStagePatterns::GetCurrentStagePattern"));
    }
    return GetCurrentStagePattern();
}

bool CStagePatterns::FollowFieldOfView(CPatternObject &pattern, const std::optional<services::FieldOfView> &fieldOfView)
{
    if (pattern.m_nDistanceMode != CPatternObject::DistanceFieldOfView || !fieldOfView)
        return false;
    pattern.m_dDistanceX = fieldOfView->widthMm;
    pattern.m_dDistanceY = fieldOfView->heightMm;
    return true;
}
