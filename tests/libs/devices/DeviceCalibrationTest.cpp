/*
 * Checks the calibration of the simulated microscope: which values it accepts, how objective and
 * zoom give the pixel size, how that reaches an image, and how it survives saving as text and in
 * the configuration file. Each device starts with zoom factors 1.0, 1.6 and an uncalibrated third
 * position. The value -1 marks missing calibration and passes from the zoom factor to the pixel
 * size. A refused value or text must leave the device as it was, so the tests compare its state
 * before and after.
 */
#include "libs/devices/ExternalMachine.h"
#include "libs/devices/MachineList.h"
#include "libs/devices/SimulatedCamera.h"
#include "libs/devices/SimulatedMicroscope.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/util/ConfigFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Positions count from 0, so this is the last of three. It has a label but no factor until one is
// stored.
constexpr int UncalibratedZoom = 2; // "2.5x"

CSimulatedCamera &cameraOf(CSimulatedMicroscope &microscope)
{
    // The cast is unchecked and holds because a simulated microscope has a simulated camera as its
    // video input.
    return *static_cast<CSimulatedCamera *>(microscope.GetVideoInputUnit());
}

TEST(DeviceCalibration, RefusesValuesThatAreNoCalibration)
{
    CSimulatedMicroscope microscope;
    const double before = microscope.GetPixelSize();
    // NaN and infinity need their own check: NaN compares false with everything, so a test for
    // value <= 0 lets it pass, and infinity is greater than 0.
    const double refused[] = {0.0, -0.5, std::nan(""), std::numeric_limits<double>::infinity()};
    for (double value : refused) {
        SCOPED_TRACE(value);
        EXPECT_FALSE(microscope.StoreObjectiveCalibration(value, QStringLiteral("µm")));
        EXPECT_FALSE(microscope.StoreZoomCalibration(1, value));
        EXPECT_FALSE(microscope.StoreXYRatio(value));
    }
    // A unit of blanks counts as no unit, even with a valid number.
    EXPECT_FALSE(microscope.StoreObjectiveCalibration(0.2, QStringLiteral("  ")));
    EXPECT_FALSE(microscope.StoreZoomCalibration(3, 2.0)) << "no such position";
    EXPECT_DOUBLE_EQ(microscope.GetPixelSize(), before);
    EXPECT_DOUBLE_EQ(microscope.GetZoomCalibration(1), 1.6);
    EXPECT_DOUBLE_EQ(microscope.GetXYRatio(), 1.0);
}

TEST(DeviceCalibration, PixelSizeIsTheObjectiveDividedByTheZoomFactor)
{
    CSimulatedMicroscope microscope;
    const int objective = microscope.GetCurrentObjective();
    ASSERT_GE(objective, 0);
    QString name;
    ASSERT_TRUE(microscope.GetObjectiveName(name, objective));
    EXPECT_FALSE(name.isEmpty());
    // The count is one past the last index, so this is the first objective that does not exist.
    EXPECT_FALSE(microscope.GetObjectiveName(name, microscope.GetObjectiveCount()));

    ASSERT_TRUE(microscope.StoreObjectiveCalibration(0.8, QStringLiteral("mm")));
    EXPECT_DOUBLE_EQ(microscope.GetObjectiveInfo(objective).calibration, 0.8);
    EXPECT_EQ(microscope.GetCalibrationUnit(), QStringLiteral("mm"));
    EXPECT_EQ(microscope.GetDefaultZoomPosition(), 0);
    // The default zoom position has factor 1.0, so the pixel size equals the objective's value:
    // 0.8 / 1.0 = 0.8.
    EXPECT_DOUBLE_EQ(microscope.GetPixelSize(), 0.8);

    ASSERT_TRUE(microscope.SelectZoomPosition(1));
    EXPECT_DOUBLE_EQ(microscope.GetCurrentZoomFactor(), 1.6);
    // A higher zoom makes a pixel cover less of the specimen: 0.8 / 1.6 = 0.5.
    EXPECT_DOUBLE_EQ(microscope.GetPixelSize(), 0.5);

    ASSERT_TRUE(microscope.SelectZoomPosition(UncalibratedZoom));
    EXPECT_EQ(microscope.GetCurrentZoomFactor(), -1.0);
    // The mark is handed on as it is. Dividing by it would give -0.8, which looks like a result.
    EXPECT_EQ(microscope.GetPixelSize(), -1.0);
    EXPECT_FALSE(microscope.SelectZoomPosition(-1));
    // A refused position leaves the earlier selection in place.
    EXPECT_EQ(microscope.GetCurrentZoomPosition(), UncalibratedZoom);
}

TEST(DeviceCalibration, ImagesCarryTheDeviceCalibration)
{
    CSimulatedMicroscope microscope;
    CSimulatedCamera &camera = cameraOf(microscope);
    ASSERT_TRUE(microscope.StoreObjectiveCalibration(0.25, QStringLiteral("µm")));
    ASSERT_TRUE(microscope.StoreXYRatio(0.5));
    ASSERT_TRUE(microscope.SelectZoomPosition(1));

    CImageInfo image;
    camera.DescribeImage(image);
    EXPECT_EQ(image.GetUnit(), QStringLiteral("µm"));
    // The XY ratio travels separately and does not change the pixel size: 0.25 / 1.6 = 0.15625,
    // with or without the ratio of 0.5.
    EXPECT_DOUBLE_EQ(image.GetPixelSize(), 0.25 / 1.6);
    EXPECT_DOUBLE_EQ(image.GetXYRatio(), 0.5);
    EXPECT_EQ(image.GetZoomText(), QStringLiteral("1.6x"));
    // The optics follow the position in place, whatever its stored calibration says.
    EXPECT_DOUBLE_EQ(camera.GetPixelSize(),
                     CSimulatedCamera::SensorPixelSize
                         / camera.GetObjectiveMagnification(camera.GetObjectiveIndex()) / 1.6);

    // An uncalibrated zoom position gives images in pixels, never a made-up length.
    ASSERT_TRUE(microscope.SelectZoomPosition(UncalibratedZoom));
    // A new image is used so that no value from the calibrated one can remain in it.
    CImageInfo uncalibrated;
    camera.DescribeImage(uncalibrated);
    EXPECT_EQ(uncalibrated.GetUnit(), QStringLiteral("pixels"));
    EXPECT_DOUBLE_EQ(uncalibrated.GetPixelSize(), 1.0);
    // The zoom text is the position's label, so it is present even where the factor is missing.
    EXPECT_EQ(uncalibrated.GetZoomText(), QStringLiteral("2.5x"));
}

TEST(DeviceCalibration, SavedTextRestoresAndDamagedTextChangesNothing)
{
    CSimulatedMicroscope calibrated;
    ASSERT_TRUE(calibrated.StoreObjectiveCalibration(0.125, QStringLiteral("mm")));
    // The stored factor differs from the 2.5 of the label, so a restore that took its number from
    // the label would be noticed.
    ASSERT_TRUE(calibrated.StoreZoomCalibration(UncalibratedZoom, 2.4));
    ASSERT_TRUE(calibrated.StoreXYRatio(0.75));
    ASSERT_TRUE(calibrated.SelectZoomPosition(1));
    const QString saved = calibrated.SaveCalibration();

    CSimulatedMicroscope restored;
    ASSERT_TRUE(restored.RestoreCalibration(saved));
    // Saving the restored device gives the same text, so no field is lost or changes its form on
    // the way.
    EXPECT_EQ(restored.SaveCalibration(), saved);
    EXPECT_EQ(restored.GetCalibrationUnit(), QStringLiteral("mm"));
    EXPECT_DOUBLE_EQ(restored.GetZoomCalibration(UncalibratedZoom), 2.4);
    EXPECT_DOUBLE_EQ(restored.GetXYRatio(), 0.75);
    EXPECT_EQ(restored.GetCurrentZoomPosition(), 1);
    EXPECT_DOUBLE_EQ(restored.GetPixelSize(), 0.125 / 1.6);

    // Most of these texts start with a valid unit before the bad field. That unit must not be
    // applied either, so the whole text has to be checked before the device changes.
    const char *damaged[] = {
        "unit=;xy=1",          // no unit
        "unit=mm;xy=0",        // a ratio of zero
        "unit=mm;xy=abc",      // not a number
        "unit=mm;xy=1e300",    // beyond any calibration
        "unit=mm;obj=0.5,0",   // an objective of zero
        "unit=mm;obj=0.5,-2",  // negative, and not the uncalibrated mark
        "unit=mm;zoom=1,nan,1", // not finite
        "unit=mm;pos=x",       // no position
        "garbage",
    };
    for (const char *text : damaged) {
        SCOPED_TRACE(text);
        CSimulatedMicroscope device;
        const QString before = device.SaveCalibration();
        EXPECT_FALSE(device.RestoreCalibration(QString::fromLatin1(text)));
        // Comparing the saved text covers unit, ratio, factors and position at once.
        EXPECT_EQ(device.SaveCalibration(), before);
    }
}

// Units are the operator's text: those holding the line's own separators (or '%', or a line break,
// which the configuration file cannot hold) are stored escaped and read back as they were.
TEST(DeviceCalibration, EveryUnitReadsBackAsItWas)
{
    // "%3B" looks like an escaped semicolon already. Unless the percent sign is escaped too, it
    // would read back as ";". "50%" ends in a percent sign with no digits after it.
    const QString units[] = {QStringLiteral("="), QStringLiteral(";"), QStringLiteral(";;=="), QStringLiteral("%"),
                             QStringLiteral("%3B"), QStringLiteral("50%"), QStringLiteral("a;b=c"),
                             QStringLiteral(u"µm"), QStringLiteral("two\nlines")};
    for (const QString &unit : units) {
        SCOPED_TRACE(unit.toStdString());
        CSimulatedMicroscope device;
        ASSERT_TRUE(device.StoreObjectiveCalibration(0.25, unit));
        const QString saved = device.SaveCalibration();
        // An entry in the configuration file is a single line, so the line break in a unit has to
        // be escaped.
        EXPECT_FALSE(saved.contains(QLatin1Char('\n')));
        // As many fields as with a plain unit: the unit's separators never split its field.
        CSimulatedMicroscope plain;
        ASSERT_TRUE(plain.StoreObjectiveCalibration(0.25, QStringLiteral("mm")));
        EXPECT_EQ(saved.count(QLatin1Char(';')), plain.SaveCalibration().count(QLatin1Char(';'))) << saved.toStdString();
        CSimulatedMicroscope restored;
        ASSERT_TRUE(restored.RestoreCalibration(saved)) << saved.toStdString();
        EXPECT_EQ(restored.GetCalibrationUnit(), unit);
        EXPECT_EQ(restored.SaveCalibration(), saved);
    }
}

TEST(DeviceCalibration, AZoomListOfOtherHardwareIsNotApplied)
{
    CSimulatedMicroscope device;
    // The list holds two zoom factors where the device has three, and position 7 lies outside 0 to
    // 2. Unlike damaged text this is no failure: the call succeeds, and the factors and the
    // position keep to the device's own defaults.
    ASSERT_TRUE(device.RestoreCalibration(QStringLiteral("unit=µm;xy=1;zoom=3,4;pos=7")));
    EXPECT_DOUBLE_EQ(device.GetZoomCalibration(0), 1.0);
    EXPECT_DOUBLE_EQ(device.GetZoomCalibration(1), 1.6);
    EXPECT_EQ(device.GetZoomCalibration(2), -1.0);
    EXPECT_EQ(device.GetCurrentZoomPosition(), device.GetDefaultZoomPosition())
        << "a position the device lacks falls back to the default";
}

TEST(DeviceCalibration, TheDeviceListKeepsEachDevicesCalibration)
{
    MachineConfigType config;
    config.section = QStringLiteral("Settings");
    config.dataKey = QStringLiteral("Data91");
    config.dataLists = {QStringLiteral("Data")};

    CMachineList list;
    ASSERT_TRUE(list.Init());
    // The configuration has to be set before Save and Load, as it names the section and keys they
    // use.
    list.SetConfiguration(config);
    ASSERT_TRUE(list.GetMachine(0)->StoreObjectiveCalibration(0.3, QStringLiteral("µm")));
    ASSERT_TRUE(list.GetMachine(0)->StoreXYRatio(0.9));
    ASSERT_TRUE(list.Save());

    // A second list with the same configuration shows that the values come from the stored
    // settings and not from the first list's memory.
    CMachineList other;
    ASSERT_TRUE(other.Init());
    other.SetConfiguration(config);
    ASSERT_TRUE(other.Load());
    ASSERT_EQ(other.GetNrOfMachines(), 1);
    // The pixel size equals the stored 0.3 because the device stands at the default zoom position
    // with factor 1.0.
    EXPECT_DOUBLE_EQ(other.GetMachine(0)->GetPixelSize(), 0.3);
    EXPECT_DOUBLE_EQ(other.GetMachine(0)->GetXYRatio(), 0.9);

    // A damaged calibration fails the load and leaves the list as it was.
    ASSERT_TRUE(WriteStringToConfigFile(config.section, QStringLiteral("Data91Calibration0"), QStringLiteral("xy=-1")));
    CMachineList damaged;
    ASSERT_TRUE(damaged.Init());
    damaged.SetConfiguration(config);
    // This value is read before Load, so it is the pixel size that Init gave the device.
    const double before = damaged.GetMachine(0)->GetPixelSize();
    EXPECT_FALSE(damaged.Load());
    EXPECT_EQ(damaged.GetNrOfMachines(), 1);
    EXPECT_DOUBLE_EQ(damaged.GetMachine(0)->GetPixelSize(), before);
}

} // namespace
