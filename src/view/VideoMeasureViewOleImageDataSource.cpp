/*
 * Turns the view's image into drag data in two steps: CreateMimeData renders it and DoDragDrop
 * hands the result to Qt. A null result from the first ends the second before a QDrag is made. The
 * formats are filled from the pointers that Keep returns, not from the view's own image pointers.
 */
#include "view/VideoMeasureViewOleImageDataSource.h"

#include "libs/imaging/OleImageDataSource.h"
#include "platform/widgets/WaitCursor.h"
#include "services/FrameServices.h"
#include "services/ProgramServices.h"
#include "view/ImageViewDocument.h"
#include "view/ImageViewModel.h"

#include <QDrag>
#include <QWidget>

#include <new>

CVideoMeasureViewOleImageDataSource::CVideoMeasureViewOleImageDataSource(ImageViewModel &view)
    : m_view(view)
{
}

std::unique_ptr<COleImageDataSource> CVideoMeasureViewOleImageDataSource::CreateMimeData()
{
    // The freeze comes before the image pointers are fetched, so both are read from the frozen
    // view.
    if (m_view.IsLive())
        m_view.Freeze(1);
    const CImageInfo *processing = m_view.GetImageForProcessing();
    const CImageInfo *working = m_view.GetImage();
    if (!processing || !working || processing->IsEmpty())
        return nullptr;
    platform::WaitCursor wait;
    const services::IFrameServices *frame = services::MainFrame();
    const platform::WindowHandle mainWindow = frame ? frame->GetFrameHandle() : platform::WindowHandle();
    const ImageViewDocument *document = m_view.GetDocument();
    try {
        auto data = std::make_unique<COleImageDataSource>();
        const CTransferImage *shown = data->Keep(*processing);
        // Without a presentation copy both pointers are equal, and one kept image serves the
        // original format too.
        const CTransferImage *original = processing == working ? shown : data->Keep(*working);
        data->SetReference(imageformats::DibReferenceWithMeasures(), shown, mainWindow,
                           document ? document->GetMeasureObjects() : QList<const platform::Trackable *>());
        data->SetReference(imageformats::DibReference(), shown, mainWindow);
        data->SetReference(imageformats::OriginalDibReference(), original, mainWindow);
        data->setImageData(imageformats::PictureFromImage(*shown));
        return data;
    } catch (const std::bad_alloc &) {
        // The unique_ptr has already freed the half-filled data here.
        return nullptr;
    }
}

Qt::DropAction CVideoMeasureViewOleImageDataSource::DoDragDrop(QWidget *source)
{
    std::unique_ptr<COleImageDataSource> data = CreateMimeData();
    if (!data)
        return Qt::IgnoreAction;
    auto *drag = new QDrag(source); // Qt deletes the drag, and with it the data, when it is done
    // The drag takes ownership of its mime data, so the unique_ptr must let go.
    drag->setMimeData(data.release());
    return drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
}
