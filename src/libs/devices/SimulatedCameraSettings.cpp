// The simulated camera's settings window: what a driver's own dialog would offer, kept to the one
// setting the simulation has, the frame rate.
#include "libs/devices/SimulatedCamera.h"

#include <QFormLayout>
#include <QSpinBox>

#include <cmath>

int CSimulatedCamera::IsSettingsWindowVisible() const
{
    return m_settingsWindow && m_settingsWindow->isVisible() ? 1 : 0;
}

void CSimulatedCamera::ShowSettingsWindow(int show, QWidget *parent)
{
    if (!show) {
        if (m_settingsWindow)
            m_settingsWindow->hide();
        return;
    }
    // The window is kept as long as the same parent asks for it and is built anew for another one.
    // The pointer is a QPointer, so it reads as null once a parent has deleted the window with
    // itself.
    if (!m_settingsWindow || m_settingsWindow->parentWidget() != parent) {
        delete m_settingsWindow.data();
        auto *window = new QWidget(parent, Qt::Tool);
        window->setObjectName(QStringLiteral("SimulatedCameraSettings"));
        window->setWindowTitle(GetName());
        auto *rate = new QSpinBox(window);
        rate->setObjectName(QStringLiteral("FrameRate"));
        rate->setRange(1, 100);
        rate->setSuffix(QStringLiteral(" fps"));
        rate->setValue(int(std::lround(GetNominalFrameRate())));
        // Connected after setValue, so that opening the window leaves the interval alone. The
        // division drops the remainder: 30 fps gives 33 ms. The range from 1 keeps the divisor
        // above zero.
        connect(rate, &QSpinBox::valueChanged, this, [this](int fps) { SetFrameInterval(1000 / fps); });
        auto *layout = new QFormLayout(window);
        layout->addRow(QStringLiteral("Frame rate:"), rate);
        m_settingsWindow = window;
    }
    m_settingsWindow->show();
    m_settingsWindow->raise();
}
