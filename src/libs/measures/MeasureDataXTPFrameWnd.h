#pragma once

#include "libs/measures/MeasurementStatistics.h"
#include "platform/MessageHub.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class CInteractiveSheet;
class CMeasure;
class QTableWidget;

// The results window: one row per finished measurement (a copy of it, matched by its UUID, so a
// measurement finished again updates its row) and a statistics view with one row per measurement
// kind, value and report unit over all rows: count, mean, standard deviation, minimum and maximum.
// Rows and statistics are formatted again whenever the report unit or the decimals change. A widget
// that a dock hosts. Rows the operator deletes are announced to the notify window with
// "ResultWindowDeleteMeasurement" (wParam: the row's measurement) before they go; "DeleteAll" sent to
// the window empties it.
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
    // "ExportToExcel": the rows as a worksheet the operator names (.xlsx or .csv): one line per value
    // of each measurement in its report unit, and one per feature of each object of an object
    // measurement in the calibrated unit. False when cancelled or not written (the operator was told).
    bool ExportToExcel();
    // The worksheet ExportToExcel writes.
    void FillExportSheet(CInteractiveSheet &sheet) const;
    // Removes the selected rows, announcing each to the notify window first.
    void DeleteSelectedResults();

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
    void refreshStatistics();

    std::vector<std::unique_ptr<CMeasure>> m_rows;
    QTableWidget *m_table = nullptr;
    QTableWidget *m_statistics = nullptr;
    platform::WindowHandle m_notifyWindow;
    int m_reportListener = 0;
};
