#pragma once

#include "app/MeasureFrameWnd.h"

#include <QPointer>

#include <memory>

class CLumaxisProperties;
class CMachineList;

// Base level of the application object: the one global object of the program. It owns the
// properties container and knows the main window.
class CMeasureApp
{
public:
    CMeasureApp();
    virtual ~CMeasureApp();

    CMeasureApp(const CMeasureApp &) = delete;
    CMeasureApp &operator=(const CMeasureApp &) = delete;

    // The running application object, or null before it is built and after it is gone.
    static CMeasureApp *instance();

    CMeasureFrameWnd *GetMainWnd() const { return m_pMainWnd.data(); }
    void SetMainWnd(CMeasureFrameWnd *frame);

    CLumaxisProperties *GetProperties() const { return m_properties.get(); }
    void SetProperties(std::unique_ptr<CLumaxisProperties> properties);

    virtual CMachineList *GetMachineList() const { return nullptr; }

protected:
    std::unique_ptr<CLumaxisProperties> m_properties;

private:
    QPointer<CMeasureFrameWnd> m_pMainWnd;
};

// The application level that adds live video and the database logon.
class CVideoMeasureApp : public CMeasureApp
{
public:
    CVideoMeasureApp();
    ~CVideoMeasureApp() override;
};
