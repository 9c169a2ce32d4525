#pragma once

// The device's commands in the program's menus; a device tells which it offers and supplies the
// items for them. The one place these numbers are written (scripts/check-command-ids).
namespace devicecommands {
inline constexpr int FirstUnitSettings = 45000;
inline constexpr int SecondUnitSettings = 45001;
inline constexpr int MagnificationCalibration = 45002;
inline constexpr int CalibrateObjective = 45003;
inline constexpr int Autofocus = 45004;
inline constexpr int XYRatioCalibration = 45007;
inline constexpr int RestartDevices = 45009;
inline constexpr int Switch = 45021;
inline constexpr int FirstOperation = 45022;    // operations 1000.. in 45022..45042
inline constexpr int FirstObjective = 45043;    // 45043..45063
inline constexpr int FirstCameraZoom = 45064;   // 45064..45084
inline constexpr int FirstZoomPosition = 45085; // 45085..45105
inline constexpr int OpticalZoomCalibration = 45106;
// A place of its own in the device menu's order that no device offers and nothing handles.
inline constexpr int Unassigned = 45107;
inline constexpr int RangeSize = 21;
// The number of the first numbered operation.
inline constexpr int FirstOperationNumber = 1000;
} // namespace devicecommands
