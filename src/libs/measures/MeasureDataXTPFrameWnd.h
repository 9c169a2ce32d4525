#pragma once

#include "libs/measures/MeasurementStatistics.h"
#include "platform/MessageHub.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class CInteractiveSheet;
class CInteractiveSheetWnd;
class CMeasure;
class QTableWidget;

// The results window: one row per finished measurement (a copy of it, matched by its UUID, so a
// measurement finished again updates its row), below them one row per object of the object
// measurements (its field, routine step and features), and a statistics view with one row per
// measurement kind, value and report unit over all rows (count, mean, standard deviation, minimum and
// maximum), followed by the statistics of the objects' features per measurement and field. Rows and
// statistics are formatted again whenever the report unit or the decimals change. A widget that a
// dock hosts. Rows the operator deletes are announced to the notify window with
// "ResultWindowDeleteMeasurement" (wParam: the row's measurement) before they go; "DeleteAll" sent to
// the window empties it; "ExportToExcel" shows the results in a worksheet window.
class CMeasureDataXTPFrameWnd : public QWidget, public platform::MessageTarget
{
public:
    struct StatisticsRow
    {
        QString kind; // the measurement type ("Distance", "Curve", ...)
        QString quantity;
        QString unit;
        MeasurementStatistics statistics;
    };
    // A feature of the objects in one unit: a column of the objects' rows.
    struct ObjectColumn
    {
        int feature;
        QString unit; // "µm²", "µm", or empty for a number without unit
        QString header() const;
    };
    // The statistics of one feature over the objects of a measurement (by its name) in one field;
    // field 0 pools all fields.
    struct FieldStatisticsRow
    {
        QString name;
        int field;
        QString quantity;
        QString unit;
        MeasurementStatistics statistics;
    };

    explicit CMeasureDataXTPFrameWnd(QWidget *parent = nullptr);
    ~CMeasureDataXTPFrameWnd() override;

    // The window told about deletions (the image frame).
    void SetNotifyWindow(platform::WindowHandle window) { m_notifyWindow = window; }
    platform::WindowHandle GetNotifyWindow() const { return m_notifyWindow; }

    // Adds a copy of the measurement, or renews the row of the same UUID. Null is ignored.
    void AddResult(const CMeasure *measure);
    // Removes the row of the measurement's UUID; 1 when there was one.
    int DeleteResult(const CMeasure *measure);
    // Removes the rows of a field (and of the routine, when both name one); gives how many.
    int DeleteResults(const QString &routine, int field);
    void DeleteAllResults();
    // "ExportToExcel": the results in a worksheet window of their own, from which the operator saves
    // them as .xlsx or CSV. A fill leaves the sheet unmodified, since this window still holds what it
    // shows. The window of the last export is filled again unless it is modified: changed by the
    // operator, or the only holder of results dropped here since it was filled and not saved (it then
    // asks before it closes). Such a window is left as it is and a new one opens, so nothing is
    // overwritten silently. The window, or null without a parent window to show it over.
    CInteractiveSheetWnd *ExportToExcel();
    // The worksheet of an export, in up to three parts one below the other, each under its title:
    // "Measurements" (one line per value of each measurement in its report unit, resultlines),
    // "Objects" (one row per object: name, field, routine step, object number, one column per feature
    // and unit) and "Statistics per field" (one row per measurement name, field and feature; "All"
    // pools the fields of a name measured in more than one).
    //
    // For the spreadsheet mode's own sheet (Measuring) the measurements come last, without their
    // title, their values rounded as the program shows them, so that the results measured next
    // continue their table in its columns.
    enum class SheetUse { Export, Measuring };
    void FillExportSheet(CInteractiveSheet &sheet, SheetUse use = SheetUse::Export) const;
    // The objects' columns: every feature with a value in some object, in feature order.
    std::vector<ObjectColumn> GetObjectColumns() const;
    std::vector<FieldStatisticsRow> GetFieldStatistics() const;
    QTableWidget *GetObjectsTable() const { return m_objects; }
    // Removes the selected rows, announcing each to the notify window first.
    void DeleteSelectedResults();
    // Asks the notify window to show a row's measurement on the image it was made on
    // ("ShowMeasurementObject"); a double-click, Enter or the row's "Show with its image" does it.
    void ShowResult(int row);

    int GetResultCount() const { return int(m_rows.size()); }
    const CMeasure *GetResult(int row) const;
    const CMeasure *FindResult(const QString &uuid) const;
    std::vector<StatisticsRow> GetStatistics() const;
    // Formats every row and the statistics again (the report unit or the decimals changed).
    void RefreshResults();

    QTableWidget *GetResultsTable() const { return m_table; }
    QWidget *GetStatatisticsWnd() const;

    qint64 handleMessage(const platform::Message &message) override;

private:
    int rowOf(const QString &uuid) const;
    void fillRow(int row);
    // The statistics after the rows changed.
    void refreshStatistics();
    // The objects' rows anew, or those of the last row appended when it brings no new column.
    void refreshObjects();
    void appendObjects(const CMeasure &measure);
    void addObjectRows(const CMeasure &measure);
    // Results were removed (wholly or of a field): an export not saved now holds them alone.
    void resultsDropped();

    std::vector<std::unique_ptr<CMeasure>> m_rows;
    QTableWidget *m_table = nullptr;
    QTableWidget *m_objects = nullptr;
    QTableWidget *m_statistics = nullptr;
    // The columns the objects' table shows.
    std::vector<ObjectColumn> m_objectColumns;
    QPointer<CInteractiveSheetWnd> m_exportWindow;
    // The last export was saved since it was filled: dropping results loses nothing of it.
    bool m_exportSaved = false;
    platform::WindowHandle m_notifyWindow;
    int m_reportListener = 0;
};
