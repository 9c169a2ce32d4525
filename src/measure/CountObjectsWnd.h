#pragma once

#include "measure/MeasureDocView.h"

#include <QDialog>

#include <array>

class CMeasureDoc;
class QTreeWidget;

// "count objects": the modeless panel beside the image while objects are counted. Per category it
// shows the total count and the count in the current field of view, each also as a share of the
// fields of the overlay grid shown when counting started; a row picks the category of the next
// clicks, "Next FoV" moves on to the next field of view, "Finish" ends the count, and the close box
// or Escape ask first. The position lives under "CountObjectsWnd".
class CCountObjectsWnd : public QDialog, public ICountObjectsWindow
{
    Q_OBJECT
public:
    enum Column { ColumnCategory, ColumnTotal, ColumnTotalShare, ColumnField, ColumnFieldShare, ColumnCount };

    // Made hidden; attaching a count shows it.
    CCountObjectsWnd(CMeasureDoc &document, QWidget *parent = nullptr);
    ~CCountObjectsWnd() override;

    // Keeps the count and shows the panel; with a grid in the view its fields are the reference of
    // the shares, else `fieldCount`. A null count is ignored.
    void AttachCountMeasure(CCountMeasure *measure, int fieldCount) override;
    bool HasCountMeasure() const override { return m_pMeasure != nullptr; }
    CCountMeasure *GetCountMeasure() const { return m_pMeasure; }
    // Before a click: when the image starts a new field of view, the spreadsheet moves on a cell.
    void NextFieldIfNeeded(const CImageInfo *image) override;
    // Hides the panel and hands the count back.
    CCountMeasure *DetachCountMeasure() override;
    void UpdateCounts() override;
    void FinishCount();
    // Shows which category the next clicks go to.
    void OnCurrentCategory(int category);
    // Asks "Are you sure you want to finish the measurement?" and finishes on Yes.
    void ConfirmFinish();
    void ShowPanel(bool show);
    void FillList();
    void AutoSizeColumn(int column);
    void OnNextFieldOfView();

    QTreeWidget *GetList() const { return m_list; }
    int GetTotal(int category) const { return m_nCount[std::size_t(category)]; }

    // Escape asks before finishing.
    void reject() override { ConfirmFinish(); }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void insertRows();
    void onSelectionChanged();

    CMeasureDoc &m_document;
    std::array<int, 4> m_nCount{};
    CCountMeasure *m_pMeasure = nullptr;
    QTreeWidget *m_list = nullptr;
};
