#include "libs/devices/SimulatedMicroscope.h"

#include "libs/devices/SimulatedCamera.h"
#include "libs/imaging/ImageInfo.h"

CSimulatedMicroscope::CSimulatedMicroscope()
    : CExternalMachine(QStringLiteral("Simulated microscope"))
    , m_camera(std::make_unique<CSimulatedCamera>(GetName()))
{
    std::vector<double> calibrations;
    for (int i = 0; i < m_camera->GetObjectiveCount(); ++i)
        calibrations.push_back(CSimulatedCamera::SensorPixelSize / m_camera->GetObjectiveMagnification(i));
    SetObjectiveCalibrations(std::move(calibrations));
    SetZoomPositions({{QStringLiteral("1.0x"), 1.0}, {QStringLiteral("1.6x"), 1.6}, {QStringLiteral("2.5x"), -1.0}}, 0);

    // Images are told the device's calibration, which the operator may have changed, not the optics.
    m_camera->SetDescriber([this](CImageInfo &image) {
        const double pixelSize = GetPixelSize();
        if (pixelSize > 0.0) {
            image.SetUnit(GetCalibrationUnit());
            image.SetPixelSize(pixelSize);
        } else {
            image.SetUnit(QStringLiteral("pixels"));
            image.SetPixelSize(1.0);
        }
        image.SetXYRatio(GetXYRatio());
        image.SetZoomText(GetZoomPositionName(GetCurrentZoomPosition()));
    });
    OnCalibrationChanged();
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

void CSimulatedMicroscope::OnCalibrationChanged()
{
    // The light path has the true zoom of the position in place, whatever its stored calibration.
    static constexpr double kTrueZoom[] = {1.0, 1.6, 2.5};
    const int position = GetCurrentZoomPosition();
    m_camera->SetOpticalZoom(position >= 0 && position < 3 ? kTrueZoom[position] : 1.0);
}
