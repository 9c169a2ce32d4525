/*
 * Forwards the view's calls to the measurement document and holds no measurement state of its own.
 * The document is reached through a guarded pointer, and each method tests it first: once the
 * document is gone, commands and drawing do nothing, and queries give 0, false, or an empty list,
 * image or rectangle. The forwarding also adapts types, turning references into pointers and truth
 * values into 0 or 1.
 */
#include "view/MeasureDocLink.h"

#include "libs/measures/Measure.h"
#include "libs/measures/ObjectMeasures.h"
#include "measure/Measdoc.h"

// The document is taken by reference, so a link starts with one; the pointer can become null only
// later, when the document is destroyed.
MeasureDocLink::MeasureDocLink(CMeasureDoc &document)
    : m_document(&document)
{
}

int MeasureDocLink::GetTool() const
{
    return m_document ? m_document->GetTool() : 0;
}

void MeasureDocLink::SetTool(int tool)
{
    if (m_document)
        m_document->SetTool(tool);
}

void MeasureDocLink::CancelTool()
{
    if (m_document)
        m_document->CancelTool();
}

int MeasureDocLink::IsMeasureToolActive() const
{
    return m_document && m_document->IsMeasureToolActive() ? 1 : 0;
}

int MeasureDocLink::IsMeasureInProgress() const
{
    return m_document && m_document->IsMeasureInProgress() ? 1 : 0;
}

int MeasureDocLink::GetMeasureCount() const
{
    return m_document ? int(m_document->GetMeasureList().size()) : 0;
}

bool MeasureDocLink::HoldsMeasure(const CMeasure &measure) const
{
    return m_document && m_document->FindMeasureByUUID(&measure);
}

bool MeasureDocLink::AddMeasureCopy(const CMeasure &measure)
{
    return m_document && m_document->AddMeasureCopy(&measure);
}

QList<const platform::Trackable *> MeasureDocLink::GetMeasureObjects() const
{
    QList<const platform::Trackable *> objects;
    if (m_document) {
        // The list holds plain pointers in the document's order. They give the caller no ownership
        // and must not be used after the document has dropped the measures.
        for (const auto &measure : m_document->GetMeasureList())
            objects.append(measure.get());
    }
    return objects;
}

int MeasureDocLink::OnLButtonDown(unsigned flags, const QPoint &client, QWidget *view)
{
    // Position and flags go on unchanged, in client pixels. A true result becomes 1, and a
    // document that is gone gives 0, the same as one that did not take the event; moving and
    // releasing work alike.
    return m_document && m_document->OnLButtonDown(flags, client, view) ? 1 : 0;
}

int MeasureDocLink::OnMouseMove(unsigned flags, const QPoint &client, QWidget *view)
{
    return m_document && m_document->OnMouseMove(flags, client, view) ? 1 : 0;
}

int MeasureDocLink::OnLButtonUp(unsigned flags, const QPoint &client, QWidget *view)
{
    return m_document && m_document->OnLButtonUp(flags, client, view) ? 1 : 0;
}

void MeasureDocLink::OnRButtonDown(unsigned flags, const QPoint &client, QWidget *view)
{
    if (m_document)
        m_document->OnRButtonDown(flags, client, view);
}

void MeasureDocLink::OnRButtonUp(unsigned flags, const QPoint &client, QWidget *view)
{
    if (m_document)
        m_document->OnRButtonUp(flags, client, view);
}

// The document's handler takes no arguments, so the flags, the position and the view are dropped
// here.
void MeasureDocLink::OnRButtonDblClk(unsigned, const QPoint &, QWidget *)
{
    if (m_document)
        m_document->OnRButtonDblClk();
}

void MeasureDocLink::RemoveMeasures(int mode)
{
    // Only zero or nonzero counts: modes 1 and 2 reach the document as the same true.
    if (m_document)
        m_document->RemoveMeasures(mode != 0);
}

void MeasureDocLink::ClearMeasurements()
{
    if (m_document)
        m_document->ClearMeasurements();
}

void MeasureDocLink::EndCurrentMeasure()
{
    if (m_document)
        m_document->EndCurrentMeasure();
}

void MeasureDocLink::ResetLabelCounters()
{
    if (m_document)
        m_document->ResetLabelCounters();
}

void MeasureDocLink::LoadExportSettings()
{
    if (m_document)
        m_document->LoadExportSettings();
}

void MeasureDocLink::PlaceScaleBar(int anchor)
{
    if (m_document)
        m_document->PlaceScaleBar(anchor);
}

void MeasureDocLink::DrawMeasures(QPainter &painter, QWidget *view, int scrollX, int scrollY, double zoom)
{
    if (m_document)
        m_document->DrawMeasures(&painter, view, scrollX, scrollY, zoom);
}

void MeasureDocLink::DrawMeasuresDD(QPainter &painter, QWidget *view, int scrollX, int scrollY, double zoom)
{
    if (m_document)
        m_document->DrawMeasuresDD(&painter, view, scrollX, scrollY, zoom);
}

void MeasureDocLink::DrawMeasuresIntoImage(CImageInfo &display)
{
    if (m_document)
        m_document->DrawMeasuresIntoImage(&display);
}

void MeasureDocLink::DrawMeasuresForBurnIn(CImageInfo &image)
{
    if (m_document)
        m_document->DrawMeasuresForBurnIn(&image);
}

QImage MeasureDocLink::GetCurrentMeasureBitmap() const
{
    // The cast gives null when there is no current measure or it is of another kind, and the
    // result is then a null image. CLumaxisView::OnDraw tests for that and paints the display copy
    // instead.
    const auto *analysis = m_document ? dynamic_cast<const CLabelMeasure *>(m_document->GetCurrentMeasure()) : nullptr;
    return analysis ? analysis->GetLabelBitmap() : QImage();
}

QRectF MeasureDocLink::GetCurrentMeasureBitmapArea() const
{
    // Uses the same test as the bitmap, so the two belong together when read without a change of
    // measure in between. A null rectangle makes the view stretch the bitmap over the whole image.
    const auto *analysis = m_document ? dynamic_cast<const CLabelMeasure *>(m_document->GetCurrentMeasure()) : nullptr;
    return analysis ? analysis->GetLabelBitmapArea() : QRectF();
}
