#include "libs/devices/SimulatedMicroscope.h"

#include "libs/devices/SimulatedCamera.h"

CSimulatedMicroscope::CSimulatedMicroscope()
    : CExternalMachine(QStringLiteral("Simulated microscope"))
    , m_camera(std::make_unique<CSimulatedCamera>(GetName()))
{
}

CSimulatedMicroscope::~CSimulatedMicroscope() = default;

QString CSimulatedMicroscope::GetKind() const
{
    return QString::fromLatin1(Kind);
}

CVideoInputUnit *CSimulatedMicroscope::GetVideoInputUnit()
{
    return m_camera.get();
}
