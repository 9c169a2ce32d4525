#pragma once

#include "libs/devices/ExternalMachine.h"

#include <memory>

class CSimulatedCamera;

// The built-in device: a microscope simulated in software, so the program works without hardware.
// Its camera, stage and focus drive are added as their features come.
class CSimulatedMicroscope : public CExternalMachine
{
public:
    // The name the device list stores it under.
    static constexpr char Kind[] = "SimulatedMicroscope";

    CSimulatedMicroscope();
    ~CSimulatedMicroscope() override;

    QString GetKind() const override;
    // The camera: the field of view of a specimen at the stage position.
    CVideoInputUnit *GetVideoInputUnit() override;

private:
    std::unique_ptr<CSimulatedCamera> m_camera;
};
