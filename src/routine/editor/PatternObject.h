#pragma once

#include "platform/Serializable.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// A stage position pattern: a named grid of fields (columns x rows) that a motorised stage visits one
// after the other, row by row, left to right, while a routine runs over several fields. Distances are
// stored in millimetres; the unit says only how the editor shows and takes them.
class CPatternObject : public platform::Serializable
{
    LUMAXIS_SERIAL(CPatternObject)
public:
    // The record version written (read and ignored).
    static constexpr qint32 RecordVersion = 1;
    // The patterns' thou: distances typed in thou are stored times this many millimetres.
    static constexpr double MillimetresPerThou = 0.025;

    CPatternObject() = default;
    CPatternObject(const CPatternObject &) = default;
    CPatternObject &operator=(const CPatternObject &) = default;

    // The record. Reading refuses a distance that is no finite number and holds the grid to at least
    // one column and one row, so no reader of a damaged file divides by zero.
    void serialize(platform::Archive &archive) override;
    QStringList Dump() const;

    // Columns x rows, at most the largest int.
    int GetPositionCount() const;
    // The grid cell of position k (0-based): row k / columns, column k mod columns.
    int GetRowOfPosition(int position) const;
    int GetColumnOfPosition(int position) const;

    // A stored millimetre distance shown in the unit ("thou" or else millimetres), and back.
    static double ToDisplayUnit(double millimetres, const QString &unit);
    static double FromDisplayUnit(double value, const QString &unit);

    QString m_strName = QStringLiteral("Unknown");
    qint32 m_nFieldsAcross = 1;
    qint32 m_nFieldsDown = 1;
    // The distance modes: the distances are one field of view (the calibration's, taken whenever
    // the pattern is edited or used), or the custom distances typed.
    enum DistanceMode : qint32 { DistanceFieldOfView = 0, DistanceCustom = 1 };
    qint32 m_nDistanceMode = DistanceFieldOfView;
    double m_dDistanceX = 1.0;
    double m_dDistanceY = 1.0;
    QString m_strDistanceUnit = QStringLiteral("mm");
    qint32 m_nSpareInt = 0;
    double m_dSpareDistance = 1.0;
    QString m_strSpareUnit = QStringLiteral("mm");
};

// The machine's list of stage patterns, kept in "PatternFile.pat" in the common application-data
// folder. It owns its patterns. In the file: the number of patterns (an archive count), then each
// pattern as an object record of class "CPatternObject".
class CPatternObjectList
{
public:
    CPatternObjectList();
    ~CPatternObjectList();
    CPatternObjectList(const CPatternObjectList &) = delete;
    CPatternObjectList &operator=(const CPatternObjectList &) = delete;

    // "PatternFile.pat" in the common application-data folder.
    static QString DefaultPath();

    // Reads the file into the list: 1 on success. 0 when the file cannot be opened or is damaged; the
    // list is then as it was. No message.
    int LoadPatternFile();
    int LoadPatternFile(const QString &path);
    // Writes the list, replacing the file only when everything was written: 1, or 0 on failure. No
    // message; the error text goes to the log and, when asked, to `error`.
    int SavePatternFile() const;
    int SavePatternFile(const QString &path, QString *error = nullptr) const;

    void serialize(platform::Archive &archive);
    void store(platform::Archive &archive) const;

    int GetCount() const { return int(m_patterns.size()); }
    bool IsEmpty() const { return m_patterns.empty(); }
    CPatternObject *GetAt(int index) const;
    int IndexOf(const CPatternObject *pattern) const;
    // Appends the pattern and returns it.
    CPatternObject *AddTail(std::unique_ptr<CPatternObject> pattern);
    // Removes and deletes the pattern; false when it is not in the list.
    bool Remove(const CPatternObject *pattern);
    void RemoveAll();
    // The last pattern whose name is exactly name, or null.
    CPatternObject *FindLastByName(const QString &name) const;

private:
    std::vector<std::unique_ptr<CPatternObject>> m_patterns;
};
