#pragma once

#include "app/frame/LumaxisStatusBar.h"
#include "measure/Measdoc.h"
#include "platform/MessageHub.h"
#include "services/FrameServices.h"
#include "services/ProgressServices.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

// Lowest level of the main window: it owns the status bar and its one-second refresh, becomes the
// application's main window when it is the first frame created, and knows the active view and
// document. It receives registered messages as a message target, and offers the layers below it what
// they need of the main window (services::IFrameServices).
class CMeasureFrameWnd : public QMainWindow,
                         public platform::MessageTarget,
                         public services::IFrameServices,
                         public services::IProgressServices,
                         public services::IStatusPanes
{
    Q_OBJECT
public:
    explicit CMeasureFrameWnd(QWidget *parent = nullptr);
    ~CMeasureFrameWnd() override;

    // Builds what the frame owns; 0 on success, -1 on failure.
    virtual int OnCreate();
    // Stops the status refresh before the status bar goes, then closes the window.
    virtual bool DestroyWindow();

    // Has the document remove all its measurements.
    virtual void ClearMeasurements();

    CLumaxisStatusBar *GetStatusBar() const override { return m_statusBar.data(); }
    services::IStatusProgress *GetStatusProgress() override { return m_statusBar.data(); }
    bool IsStatusTimerActive() const;
    void RefreshStatusPanes() override;

    QWidget *GetActiveView() const override { return m_activeView.data(); }
    void SetActiveView(QWidget *view);
    CMeasureDoc *GetActiveDocument() const override { return m_document.data(); }
    void SetActiveDocument(CMeasureDoc *document);

    platform::WindowHandle GetFrameHandle() const override { return handle(); }
    CLumaxisView *GetActiveLumaxisView() const override;
    void ShowInfoWindow(const QString &text, int bitmapId, int displayTimeMs, QWidget *parent, int x,
                        int y) override;

    qint64 handleMessage(const platform::Message &message) override;

private:
    QPointer<CLumaxisStatusBar> m_statusBar;
    QPointer<QTimer> m_statusTimer;
    QPointer<QWidget> m_activeView;
    QPointer<CMeasureDoc> m_document;
};
