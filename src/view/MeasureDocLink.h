/*
 * Declares the adapter through which the image view reaches the measurement document by way of the
 * ImageViewDocument interface. The view needs to know only that interface, and the document's
 * class is merely forward declared here. The link borrows the document and stays usable, with
 * empty answers, after the document has been destroyed.
 */
#pragma once

#include "view/ImageViewDocument.h"

#include <QPointer>

class CMeasureDoc;

// The view's link to the program's measurement document.
class MeasureDocLink : public ImageViewDocument
{
public:
    // The link does not take ownership: the document's lifetime is managed elsewhere.
    explicit MeasureDocLink(CMeasureDoc &document);

    int GetTool() const override;
    void SetTool(int tool) override;
    void CancelTool() override;
    int IsMeasureToolActive() const override;
    int IsMeasureInProgress() const override;
    int GetMeasureCount() const override;
    QList<const platform::Trackable *> GetMeasureObjects() const override;
    bool HoldsMeasure(const CMeasure &measure) const override;
    bool AddMeasureCopy(const CMeasure &measure) override;
    int OnLButtonDown(unsigned flags, const QPoint &client, QWidget *view) override;
    int OnMouseMove(unsigned flags, const QPoint &client, QWidget *view) override;
    int OnLButtonUp(unsigned flags, const QPoint &client, QWidget *view) override;
    void OnRButtonDown(unsigned flags, const QPoint &client, QWidget *view) override;
    void OnRButtonUp(unsigned flags, const QPoint &client, QWidget *view) override;
    void OnRButtonDblClk(unsigned flags, const QPoint &client, QWidget *view) override;
    void RemoveMeasures(int mode) override;
    void ClearMeasurements() override;
    void EndCurrentMeasure() override;
    void ResetLabelCounters() override;
    void LoadExportSettings() override;
    void PlaceScaleBar(int anchor) override;
    void DrawMeasures(QPainter &painter, QWidget *view, int scrollX, int scrollY, double zoom) override;
    void DrawMeasuresDD(QPainter &painter, QWidget *view, int scrollX, int scrollY, double zoom) override;
    void DrawMeasuresIntoImage(CImageInfo &display) override;
    void DrawMeasuresForBurnIn(CImageInfo &image) override;
    QImage GetCurrentMeasureBitmap() const override;
    QRectF GetCurrentMeasureBitmapArea() const override;

private:
    // QPointer turns null by itself when the document is destroyed, which is what the tests in
    // each method rely on. It works only with QObject classes, so CMeasureDoc has to remain one.
    QPointer<CMeasureDoc> m_document;
};
