#pragma once

#include "platform/MessageHub.h"

// The program's message protocol: the few fixed message numbers that pass between windows, and every
// name that is registered with MessageHub::registerMessage, grouped by the window that handles it.
// A handler keeps the registered id in a static of its own source file, e.g.
//   static const MessageId s_cmdCompleted =
//       MessageHub::instance().registerMessage(messages::stepList::CmdCompleted);
namespace platform::messages {

// Fixed numbers.

// Main window: show the text in lParam in the status bar's message line (wParam 0). Sent, not posted.
inline constexpr MessageId ShowStatusText = 0x362;
// Main frame: run the configured hot-key action (wParam and lParam 0).
inline constexpr MessageId RunHotKeyAction = 0x2C23;
// Main frame: run the configured space-bar action (wParam and lParam 0).
inline constexpr MessageId RunSpaceBarAction = 0x2C24;
// Main frame: open the routine file in wParam in the routine editor and show it; result 1.
inline constexpr MessageId OpenRoutineFile = 0x8064;
// Routine step list: a step changed; wParam the step.
inline constexpr MessageId StepChanged = 2037;
// Routine editor frame: refresh the parameter texts of all steps.
inline constexpr MessageId RefreshStepTexts = 2104;
// Routine editor frame: the routine's modified flag changed.
inline constexpr MessageId RoutineModifiedChanged = 2111;
// Routine editor frame: the run state changed; frame and list are enabled only while no run is active.
inline constexpr MessageId RunStateChanged = 2112;

// Registered names. Their texts are the protocol shared with the companion libraries; keep them
// exactly as they are.

// Handled by the main frame.
namespace mainFrame {
inline constexpr char CaseClosed[] = "CaseClosed";
inline constexpr char CaseDeleted[] = "CaseDeleted";
inline constexpr char CasePropertySheetSizeChanged[] = "CasePropertySheetSizeChanged";
inline constexpr char CasePropertySheetWindowCreated[] = "CasePropertySheetWindowCreated";
inline constexpr char CasePropertySheetWindowDestroyed[] = "CasePropertySheetWindowDestroyed";
inline constexpr char RemoveMachine[] = "RemoveMachine";
inline constexpr char ShowStatisticWindow[] = "ShowStatisticWindow";
inline constexpr char StageCmdAutofocus[] = "StageCmdAutofocus";
inline constexpr char StageCmdGoToNextPosition[] = "StageCmdGoToNextPosition";
inline constexpr char StageCmdGoToStartPosition[] = "StageCmdGoToStartPosition";
inline constexpr char StageCmdSetStartPosition[] = "StageCmdSetStartPosition";
inline constexpr char UserdefinedSearchChanged[] = "UserdefinedSearchChanged";
// The case database's server went away under the session (wParam and lParam 0); posted.
inline constexpr char DatabaseConnectionLost[] = "DatabaseConnectionLost";
} // namespace mainFrame

// Handled by the image view.
namespace imageView {
inline constexpr char CalibrationAborted[] = "CalibrationAborted";
inline constexpr char CalibrationAccepted[] = "CalibrationAccepted";
inline constexpr char XYCalibrationAborted[] = "XYCalibrationAborted";
inline constexpr char XYCalibrationAccepted[] = "XYCalibrationAccepted";
inline constexpr char RestartCurrentMachine[] = "RestartCurrentMachine";
inline constexpr char AnnoBurnIn[] = "AnnoBurnIn";
inline constexpr char AnnoChanged[] = "AnnoChanged";
inline constexpr char BitplaneBufferChanged[] = "BitplaneBufferChanged";
inline constexpr char ClosePreviewImage[] = "ClosePreviewImage";
inline constexpr char CreatePreviewImage[] = "CreatePreviewImage";
inline constexpr char MovingPreviewImage[] = "MovingPreviewImage";
inline constexpr char UpdatePreviewImage[] = "UpdatePreviewImage";
inline constexpr char GetImageCoord[] = "GetImageCoord";
inline constexpr char MeasureDisplayedAsImageChanged[] = "MeasureDisplayedAsImageChanged";
} // namespace imageView

// Handled by the routine step list.
namespace stepList {
inline constexpr char CmdCompleted[] = "CmdCompleted";
inline constexpr char CmdCancelled[] = "CmdCancelled";
inline constexpr char CmdGoTo[] = "CmdGoTo";
// The spelling the flow-control steps send; names compare without case, so it is CmdGoTo.
inline constexpr char CmdGoto[] = "CmdGoto";
inline constexpr char EditCancelled[] = "EditCancelled";
inline constexpr char EditCompleted[] = "EditCompleted";
} // namespace stepList

// Handled by the routine editor frame.
namespace editorFrame {
inline constexpr char CmdTreeItemSelected[] = "CmdTreeItemSelected";
} // namespace editorFrame

// Handled by the single-bitplane dialog and the automatic threshold dialog, each on its own.
namespace bitplaneDialogs {
inline constexpr char BitplaneSelectionUpdated[] = "BitplaneSelectionUpdated";
} // namespace bitplaneDialogs

// Handled by the image frame.
namespace imageFrame {
inline constexpr char ClickedImage[] = "ClickedImage";
inline constexpr char CompareCaseImages[] = "CompareCaseImages";
inline constexpr char EditCommandObject[] = "EditCommandObject";
inline constexpr char ExecuteCommandObject[] = "ExecuteCommandObject";
inline constexpr char GetDisplayedImage[] = "GetDisplayedImage";
inline constexpr char GetImageFromUUID[] = "GetImageFromUUID";
inline constexpr char GetRoutineRestoreImage[] = "GetRoutineRestoreImage";
inline constexpr char MultifocusImageLButtonDblClk[] = "MultifocusImageLButtonDblClk";
// The image explorer's preview registers it too and passes it on to the main window.
inline constexpr char OpenImage[] = "OpenImage";
inline constexpr char RequestExportPermission[] = "RequestExportPermission";
inline constexpr char ResultPageDeleteMeasurement[] = "ResultPageDeleteMeasurement";
inline constexpr char ResultWindowDeleteMeasurement[] = "ResultWindowDeleteMeasurement";
inline constexpr char ShowMeasurementObject[] = "ShowMeasurementObject";
inline constexpr char StatusBarText[] = "StatusBarText";
inline constexpr char UndoCommand[] = "UndoCommand";
inline constexpr char UpdateMeasurement[] = "UpdateMeasurement";
inline constexpr char UpdateMeasurementName[] = "UpdateMeasurementName";
} // namespace imageFrame

// Handled by the image explorer's preview.
namespace explorerPreview {
inline constexpr char ImageDeleted[] = "ImageDeleted";
} // namespace explorerPreview

// Handled by the results window of the measurement library; the program only sends them.
namespace resultsWindow {
inline constexpr char DeleteAll[] = "DeleteAll";
inline constexpr char ExportToExcel[] = "ExportToExcel";
inline constexpr char ExportToExcelTemplate[] = "ExportToExcelTemplate";
} // namespace resultsWindow

// Registered or sent, but with no handler in this program.
namespace noHandler {
inline constexpr char UndoMultifieldMeasurements[] = "UndoMultifieldMeasurements";
inline constexpr char AnnoGetThumbnail[] = "AnnoGetThumbnail";
// Posted by the image view in answer to GetImageCoord.
inline constexpr char ImageClicked[] = "ImageClicked";
inline constexpr char OpenMediaFile[] = "OpenMediaFile";
inline constexpr char CmdUndone[] = "CmdUndone";
// Not EditCancelled: one step dialog sends this spelling, which no window handles.
inline constexpr char EditCanceled[] = "EditCanceled";
inline constexpr char StatisticsPopulate[] = "UWM_STATISTICS_POPULATE-{80868872-5719-4648-98D7-79891E889026}";
} // namespace noHandler

} // namespace platform::messages
