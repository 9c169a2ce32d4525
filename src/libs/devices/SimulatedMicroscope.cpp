#include "libs/devices/SimulatedMicroscope.h"

CSimulatedMicroscope::CSimulatedMicroscope()
    : CExternalMachine(QStringLiteral("Simulated microscope"))
{
}

CSimulatedMicroscope::~CSimulatedMicroscope() = default;

QString CSimulatedMicroscope::GetKind() const
{
    return QString::fromLatin1(Kind);
}
