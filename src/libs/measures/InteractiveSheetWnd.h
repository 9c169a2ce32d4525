#pragma once

#include "libs/measures/InteractiveSheet.h"

#include <QWidget>

class QLabel;
class QTableWidget;

// The window of the interactive spreadsheet: the worksheet's cells in a grid with the cell cursor
// as the current cell (a click moves it) and a button that saves the sheet as .xlsx or .csv.
//
// While the interactive mode uses it, closing only hides it. Once released (the mode ended with
// results not saved) it lives on its own, asks before results not saved are dropped, and deletes
// itself when closed.
class CInteractiveSheetWnd : public QWidget
{
    Q_OBJECT
public:
    // purpose names what the sheet holds, in the window's title.
    explicit CInteractiveSheetWnd(QWidget *parent = nullptr,
                                  const QString &purpose = QStringLiteral("Interactive measurement"));

    CInteractiveSheet &GetSheet() { return m_sheet; }
    // What the sheet holds, as the window's title names it.
    const QString &GetPurpose() const { return m_purpose; }
    const CInteractiveSheet &GetSheet() const { return m_sheet; }
    // Shows the sheet's cells and cursor again after a change.
    void Refresh();
    // Asks for a file name and saves; true when saved.
    bool SaveAs();
    // The interactive mode lets go of the window.
    void Release();
    bool IsReleased() const { return m_bReleased; }
    // Before the program ends: asks about every worksheet window with results not saved, in use or
    // released; false when the operator cancelled or a save failed, and the program must go on.
    static bool QueryCloseAll();
    // The grid, for tests that click into it.
    QTableWidget *GetGrid() const { return m_table; }

signals:
    // The operator saved the sheet to a file.
    void saved();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Asks Yes/No/Cancel about results not saved; true when they are saved or may be dropped.
    bool querySave();
    void updateTitle();
    void updateCursorLabel();

    CInteractiveSheet m_sheet;
    QTableWidget *m_table = nullptr;
    QLabel *m_cursorLabel = nullptr;
    QString m_purpose;
    bool m_bReleased = false;
    bool m_bRefreshing = false;
};
