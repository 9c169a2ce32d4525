#pragma once

#include "routine/editor/PatternObject.h"
#include "services/StagePatternServices.h"

#include <QString>

class QWidget;

// The main frame's stage patterns: the machine's pattern list, read once at start-up, and the current
// pattern, remembered by name in the profile ("Pattern" / "CurrentPattern"). The "Edit stage patterns"
// command runs the selection dialog over the list.
class CStagePatterns
{
public:
    CStagePatterns();
    // The file the list is read from and saved to ("PatternFile.pat" in the common data folder).
    explicit CStagePatterns(const QString &patternFile);

    // Reads the list and makes current the last pattern whose name is the remembered one.
    void Load();
    // At shutdown: remembers the current pattern's name; without one the profile stays as it was.
    void SaveCurrentName() const;

    // "Edit stage patterns": the selection dialog with the current pattern preselected. OK makes its
    // selection (maybe none) current and saves the file (a failed save is shown, with Retry); Cancel
    // saves nothing. Add, Edit and Remove act
    // on the list at once in either case; a removed current pattern is current no more. Returns
    // whether the operator chose OK.
    // The patterns that step one field of view take fieldOfView (none when no calibration gives it).
    bool EditStagePatterns(QWidget *parent, const std::optional<services::FieldOfView> &fieldOfView = {});

    CPatternObjectList &GetList() { return m_list; }
    const CPatternObjectList &GetList() const { return m_list; }
    CPatternObject *GetCurrentPattern() const { return m_pCurrentPattern; }
    // Only a pattern of the list, or null.
    void SetCurrentPattern(CPatternObject *pattern);

    std::optional<services::StagePattern> GetCurrentStagePattern() const;
    // The current pattern, which takes the field of view as its distances first when it is to step
    // one field ("Equal to the field of view"): the field of view of the calibration in use now.
    std::optional<services::StagePattern> GetCurrentStagePattern(const std::optional<services::FieldOfView> &fieldOfView);
    // A pattern that steps one field of view takes its size as its distances; false (distances as
    // stored) when the pattern steps custom distances or no calibration gives the field of view.
    static bool FollowFieldOfView(CPatternObject &pattern, const std::optional<services::FieldOfView> &fieldOfView);

    QString GetPatternFile() const { return m_patternFile; }

private:
    void saveList() const;

    QString m_patternFile;
    CPatternObjectList m_list;
    CPatternObject *m_pCurrentPattern = nullptr;
    bool m_fieldOfViewUnknown = false; // the current pattern is to step a field of view no calibration gives
};
