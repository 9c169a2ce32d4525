#pragma once

#include "libs/devices/ExternalMachine.h"

#include <memory>

class CSimulatedCamera;

// The built-in device: a microscope simulated in software, so the program works without hardware.
// Its objectives start calibrated with their true values in micrometres; of its three optical-zoom
// positions the default (1.0x) and 1.6x are calibrated and 2.5x is not, as on a fresh installation.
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

protected:
    void OnCalibrationChanged() override;

private:
    std::unique_ptr<CSimulatedCamera> m_camera;
};
