#pragma once

#include "libs/bitplanes/ThresholdParams.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/imaging/OleImageDropTarget.h"
#include "measure/Grid.h"
#include "measure/MeasureDocView.h"
#include "platform/CommandMap.h"
#include "platform/MessageHub.h"
#include "platform/Trackable.h"
#include "resources/CommandIds.h"
#include "view/DisplayComposer.h"
#include "view/ViewGeometry.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CAnnotation;
class CBitplaneBuffer;
class CCustomFilterAdjustmentsDlg;
class CGrid;
class CMeasureDoc;
class CMeasurementROI;
class CPaintTool;
class CSetRectangleNetGrid;
class CVideoInputUnit;
class ImageViewDocument;
class MeasureDocLink;
class QMimeData;
class QUuid;
class QWidget;
namespace bitplaneoperations {
struct BitplaneOperation;
}
namespace filterregistry {
struct Filter;
}
namespace cv {
class Mat;
}

// A preview image the view hands to the filter dialogs; other windows refer to it by its token.
class CPreviewImage : public CImageInfo, public platform::Trackable
{
public:
    CPreviewImage() = default;
    explicit CPreviewImage(CImageInfo &&image)
        : CImageInfo(std::move(image))
    {
    }
};

// The fixed-size region-of-interest settings of "Config.ini" section "ROI".
struct FixedSizeRoiSettings
{
    double xSize = 10.0;
    double ySize = 10.0;
    QString unit = QStringLiteral("um");
    int type = 0; // 0 centred, 1 custom position (the user moves it)

    void Load();
    bool Save() const; // false when Config.ini could not be written
};

// The intensity threshold's levels of the 16 planes, "Config.ini" section "Thresholds".
struct IntensityThresholdLevels
{
    std::array<int, 16> low{};
    std::array<int, 16> high{};

    void Load();
    bool Save() const; // false when Config.ini could not be written
};

// One entry of the view's context menu: a command with the text of a string, or a separator.
struct ContextMenuEntry
{
    int stringId = 0;
    int commandId = 0; // 0 for a separator
    bool enabled = true;

    bool isSeparator() const { return commandId == 0; }
};

// The image view's state and logic, without a widget: the working image with its display and
// presentation copies, the 16 bitplanes, the region of interest and the crop frame, zoom and scroll,
// the link to the input device and to the document, the view's commands and registered messages,
// and the mouse and keyboard handling by tool state. CVideoMeasureView is a widget that is also one
// of these; tests drive it directly.
//
// What a widget must do (repaint, cursors, dialogs, the context menu) goes through the protected
// virtual hooks; their defaults do nothing, so the model runs on its own.
class ImageViewModel : public platform::MessageTarget,
                       public platform::CommandTarget,
                       public IMeasureDocView
{
public:
    // Mouse key flags handed through to the document and the tools.
    enum MouseFlags : unsigned { LeftButton = 0x1, RightButton = 0x2, Shift = 0x4, Control = 0x8 };

    // Cursors of the view, by the numbers of their pictures.
    enum ViewCursor {
        CursorArrow = 0,
        CursorSizeAll = 1,
        CursorWait = 2,
        CursorCrosshair = 10181, // region of interest, crop frame
        CursorHand = 10178,      // pan
        CursorPipette = 10004,   // white balance
        CursorPencil = 11486,    // freehand and area paint
        CursorCross = 11485,     // line, square and select tools
        CursorBucket = 11487,    // fill
        CursorEraser = 61,       // the square of the eraser's size
    };

    // Tool states the view handles itself.
    enum Tool {
        ToolIdle = 0,
        ToolObjectAnalysis = 24,
        ToolDrawROI = 45,
        ToolMoveROI = 46,
        ToolMovingROI = 47,
        ToolPan = 49,
        ToolWhiteBalance = 50,
        ToolMagnifierKey = 51,
        ToolFreehandROI = 52,
        ToolCrop = 53,
        ToolCameraWhiteBalance = 54,
        ToolFirstPaint = 55,
        ToolLastPaint = 61,
    };

    // The grid's line colour (pure green) and width when the profile holds none.
    static constexpr COLORREF DefaultGridColor = 65280;
    static constexpr int DefaultGridThickness = 1;

    // The start image: 768 x 576 pixels of red, green and blue 10.
    static constexpr int StartWidth = 768;
    static constexpr int StartHeight = 576;

    ImageViewModel();
    ~ImageViewModel() override;

    ImageViewModel(const ImageViewModel &) = delete;
    ImageViewModel &operator=(const ImageViewModel &) = delete;

    // The document the view dispatches to (not owned). Without one set, the view works with the
    // application's measurement document, and without that on its own.
    void SetDocument(ImageViewDocument *document) { m_document = document; }
    ImageViewDocument *GetDocument() const { return document(); }

    // 0 draws as the Direct2D mode, any other value as the GDI mode; read from the settings when
    // the view is made.
    int GetRenderingMode() const { return m_renderingMode; }
    void SetRenderingMode(int mode);

    // ---- Working image, display copy and presentation

    CImageInfo *GetImage() override { return m_image.get(); }
    const CImageInfo *GetImage() const { return m_image.get(); }
    CImageInfo *GetDisplayImage() const { return m_display.get(); }
    CImageInfo *GetPresentationImage() const { return m_presentation.get(); }
    CImageInfo *GetImageForProcessing();
    // Puts an image into the view; 1 on success, 0 for no image or a copy that runs out of memory.
    virtual int SetImage(const CImageInfo *image, int resetPresentation, int fitBitplanes);
    // Rebuilds the display copy and repaints that part of the view. With a client rectangle only the
    // image under it is rebuilt (the caller changed nothing else); without one, everything.
    virtual void UpdateDisplay(const QRect *clientArea, int unused = 0);
    void UpdateDisplay() override { UpdateDisplay(nullptr); }
    // The same for an area of image pixels.
    void UpdateDisplayArea(const QRect &imageArea);
    virtual int RestoreImageSameSize(const CImageInfo *image);
    virtual int RestoreImageClearBitplanes(const CImageInfo *image);
    virtual void ClearImage();
    virtual void ResetImageAndView();
    int GetPresentationFilter() const { return m_presentationMode; }
    // Switches the presentation filter (0 none, 1 grayscale, 2 custom) and rebuilds the display.
    void SetPresentationFilter(int mode);
    void ResetPresentationFilter() override;
    CustomFilterSettings &GetCustomFilterSettings() { return m_customFilter; }
    // The custom filter window; null until the first "Custom setup...".
    CCustomFilterAdjustmentsDlg *GetCustomFilterDialog() const;
    // A copy of the working image w pixels wide (height in proportion), or null when w is not below
    // the image's width. The caller owns it.
    virtual std::unique_ptr<CImageInfo> CreateThumbnail(int width);
    // A w x h block of the working image at one image pixel per pixel beside a dialog (its rectangle
    // in screen coordinates), for the filter preview; black where it leaves the image.
    virtual std::unique_ptr<CImageInfo> ExtractSubImageAt(int width, int height, const QRect &screenRect,
                                                          int offsetX, int offsetY);
    // The display copy as the painting takes it: its own pixels, wrapped, not copied.
    const QImage &GetDisplayUpload();

    // ---- Bitplanes

    CBitplaneBuffer *GetBitplaneBuffer() override { return m_bitplanes.get(); }
    const CBitplaneBuffer *GetBitplaneBuffer() const { return m_bitplanes.get(); }
    virtual void FitBitplanesToImage();
    virtual void SetSelectedBitplanes(int mask);
    void AddBitplanesToSelection(int mask) override;
    virtual void ToggleBitplanes(int mask);
    int GetCurrentBitplane() const override { return m_currentBitplane; }
    virtual void ClearBitplanes(int mask);
    virtual void OnClearAllBitplanes();
    virtual void RetainBitplanes();
    virtual void RestoreBitplanes();
    virtual void ClearRetainedBitplanes();
    // Asks for the plane to paint in; 1 when one was chosen (shown and current), else 0.
    int AskPaintBitplane() override;
    virtual void ThresholdIntensity(const IntensityThresholdParams &values);
    virtual void ThresholdRGB(const RGBThresholdParams &values);
    virtual void ThresholdHLS(const HLSThresholdParams &values);
    virtual int AutoThreshold(int index, int darkObjects);
    // The threshold commands: each readies the image, runs the bitplane library's dialog, which
    // thresholds into the planes itself, and rebuilds the display.
    void OnThresholdIntensity();
    void OnThresholdRGB();
    void OnThresholdHLS();

    // ---- Image buffers

    virtual int StoreImageInBuffer(int index);
    virtual int RestoreImageFromBuffer(int index);
    virtual void ClearImageBuffers();

    // ---- Zoom, scroll and coordinates

    double GetZoom() const override { return m_geometry.zoom(); }
    virtual void SetZoom(double zoom);
    void GetScrollOrigin(int &x, int &y) const override;
    int GetScrollX() const { return m_geometry.scrollX(); }
    int GetScrollY() const { return m_geometry.scrollY(); }
    virtual void SetScrollPosition(int x, int y, int redraw);
    virtual QPoint ClientToImageAt(const QPoint &client, int originX, int originY, double zoom) const;
    virtual QPoint ClientToImage(const QPoint &client) const;
    virtual QPoint ImageToClientAt(const QPoint &image, int originX, int originY, double zoom) const;
    virtual QPoint ImageToClient(const QPoint &image) const;
    virtual void NotifyZoomChanged();
    virtual int IsPanToolActive() const;
    bool IsMagnifierOn() const override { return m_magnifier != 0; }
    virtual void SetMagnifier(int on) { m_magnifier = on ? 1 : 0; }
    double GetMagnifierFactor() const { return m_magnifierFactor; }
    // The geometry with the current image and client sizes.
    const ViewGeometry &Geometry() const;
    // The size zoom and scroll work with: the live frame's while live, else the working image's.
    QSize GetDisplaySize() const;

    void OnZoomIn();
    void OnZoomOut();
    void OnZoomToFit();
    // The view's client area changed size: an image shown fitted is fitted again.
    void ViewSizeChanged();
    void OnRestoreZoom();
    void OnPan();
    // The camera white-balance pipette (tool state 54) on or off; the image stays live, since the
    // camera balances its own frames.
    void OnCameraWhiteBalance();
    void OnMagnifier();
    void OnFullScreen();
    // A wheel step at a client point.
    void OnMouseWheel(int delta, const QPoint &client);

    // ---- Region of interest and crop

    CMeasurementROI *GetROI() const { return m_roi.get(); }
    CMeasurementROI *GetCropFrame() const { return m_crop.get(); }
    virtual int IsROIFreehand() const;
    double GetROIArea() const override;
    QRect GetROIRect() const override;
    // A rectangle region, held to the image; one that does not meet the image is refused.
    virtual void SetROIRect(const QRect &rect);
    // A centred rectangle of calibrated size; 0 (nothing changed) for a size of zero or less.
    virtual int SetFixedSizeROI(double width, double height, const QString &unit);
    // 0: the whole image; otherwise the region stays while it lies inside the image.
    virtual void ResetROI(int keepIfItFits);
    virtual int MaskWithROI(CImageInfo *image) const;
    virtual int IsInROI(int x, int y) const;
    virtual int GetROIPoints(std::vector<QPoint> &points) const;
    virtual QRect GetLastCropRect() const { return m_lastCropRect; }
    FixedSizeRoiSettings &GetFixedSizeRoiSettings() { return m_fixedRoi; }

    void OnDrawROI();
    void OnMoveROI();
    void OnFixedSizeROI();
    void OnFreehandROI();
    void OnResetROI();
    void OnCropImage();
    // The routine steps' roads to the region tools: the window hears "EditCompleted" or
    // "CmdCompleted" once the user has finished (or "EditCancelled" / "CmdCancelled" when the tool
    // ends without finishing).
    virtual void DrawROIForCommand(platform::WindowHandle window);
    virtual void MoveROIForCommand(platform::WindowHandle window);
    virtual void FixedSizeROIForCommand(platform::WindowHandle window);
    virtual void CropForCommand(platform::WindowHandle window);
    platform::WindowHandle GetRoutineNotifyWindow() const { return m_notifyWindow; }

    // ---- Live image, freeze and loading

    virtual CVideoInputUnit *GetInputDevice() const;
    virtual void SetInputDevice(CVideoInputUnit *device);
    virtual void FillImageInfoFromDevice(CImageInfo *image);
    int IsLive() const override;
    virtual int IsFrozen() const;
    int IsImageFromCurrentDevice() const override;
    QRect GetImageRect() const override;
    // grab 1: freeze with a new frame of a live device; 0: go live. Nothing (0) without a ready
    // device.
    int Freeze(int grab, int grabOption = 0) override;
    // Loads a file as the working image; 0 (nothing changed) when it cannot be loaded.
    int LoadImageFile(const QString &path) override;
    bool HasUnsavedImage() const override;
    void MarkImageKept() override;
    virtual void ResetForNewImage();
    void DiscardOverlays() override;
    virtual void NextObjective();
    virtual void PreviousObjective();
    virtual QString GetImageCaption() const;
    virtual int IsDeviceDrawingImage() const;
    virtual int IsDeviceDrawingBackground() const;
    virtual int IsToolIdle() const;
    void OnLive();
    void OnClearOverlays();
    QPoint GetWhiteBalanceReference() const { return m_whiteBalanceReference; }

    // ---- Image filters and transformations (each freezes a live image first)

    // Flip and rotate turn the bitplanes with the image and discard annotations and measurements.
    void OnFlipHorizontal();
    void OnFlipVertical();
    void OnRotate();
    // The resize dialog, then the image and its planes rescaled.
    void OnResize();
    // "Custom setup...": the custom presentation with its window shown, hidden or made.
    void OnCustomSetup();
    // Command ID_IMAGE_PROPERTIES: the image's descriptive data edited in a sheet; nothing while the image is live.
    void OnImageProperties();

    // ---- Clipboard and drag-and-drop

    // Command ID_EDIT_COPY: the working image (overlays burnt into a copy when asked) onto the clipboard, as
    // a picture for every program and in the program's own format.
    void OnEditCopy();
    // Command ID_EDIT_PASTE: a picture on the clipboard becomes the working image; image files on it are
    // loaded in turn (files of other kinds are skipped).
    void OnEditPaste();
    // What a drop brings: image files (the first the program reads is loaded) or an image. False when
    // the drop holds neither, or the view dropped its own image onto itself.
    bool DropData(const QMimeData *data);
    int OnDrop();
    // Set while a drag started in this view runs.
    void SetSelfDrag(bool on) { m_selfDrag = on; }
    bool IsSelfDrag() const { return m_selfDrag; }
    // Command ID_AUTO_WHITE: the auto-white pipette (tool state 50) on the frozen image; off when it is on.
    // A click on the image then white-balances it there and keeps the point as the reference.
    void OnAutoWhite();

    // ---- Background correction
    // The background image of the current input device and objective: "LumaxisBackgroundImage", the
    // device's and the objective's names (characters that could leave the folder replaced), ".tif",
    // in the folder "Background" of the program's data folder.
    static QString GetBackgroundImagePath();
    // Freezes and saves the working image as the background of the current device and objective;
    // TRUE on success, FALSE after a message (or silently when the image may not leave the program).
    virtual int SaveAsBackgroundImage();
    // Freezes and corrects the working image by the stored background; TRUE on success, FALSE after a
    // message (no background saved, or one of another size), the image unchanged.
    virtual int ApplyBackgroundCorrection();

    // ---- Annotations (ImageViewModelAnnotations.cpp; their kinds come with the annotation library)

    virtual CAnnotation *GetSelectedAnnotation();
    virtual void SetSelectedAnnotation(CAnnotation *annotation);
    void SelectAnnotation(CAnnotation *annotation) override;
    virtual void DeselectAnnotation();
    void AddAnnotation(std::unique_ptr<CAnnotation> annotation) override;
    virtual void RemoveAllAnnotations(int save);
    virtual CAnnotation *HitTestAnnotations(const QPoint &image);
    int CountScaleBars() const override;
    virtual void SaveOverlayToCase();
    // Annotations, or measurements, written into the working image's pixels for good (over what the
    // display shows: presentation filter and shown bitplanes), and then removed; presentation off.
    virtual void BurnInAnnotations();
    virtual void BurnInMeasurements();
    // The display copy with the chosen overlays on top becomes the working image's pixels.
    virtual void RenderOverlaysIntoImage(int measurements, int annotations);
    // The chosen overlays painted into an image as they are drawn on the screen at zoom 1 (the
    // image's own annotations, the document's measurements); for burn-in on a copy, which leaves the
    // working image untouched.
    void RenderOverlaysInto(CImageInfo &target, bool measurements, bool annotations);

    // ---- Overlay grid (ImageViewModelGrid.cpp): at most one grid, drawn over the image and the
    // live frames, with a snap switch, a colour and a line width, all kept in the profile.

    CGrid *GetGrid() const { return m_grid.get(); }
    const CGrid *GetOverlayGrid() const override { return m_grid.get(); }
    int IsSnapToGridOn() const { return m_snapToGrid; }
    COLORREF GetGridColor() const { return m_gridColor; }
    int GetGridThickness() const { return m_gridThickness; }
    // Moves a client point onto the nearest grid node; 0 (point unchanged) without a grid or while
    // snapping is off, else 1.
    virtual int SnapPointToGrid(QPoint &client);
    // Makes the grid a rectangle net of these values (the image's calibrated unit), showing its
    // dialog, and redraws; the result of the redraw.
    virtual int SetRectangleGrid(double width, double height, double left, double top, double right, double bottom);
    // No grid any more; the view is redrawn and the document reloads its export setting.
    virtual void RemoveGrid();
    // Replaces another grid by a rectangle net made from the dialog's values, or shows the
    // dialog of the rectangle net there is; the current grid.
    virtual CGrid *ShowRectangleGridDialog();
    CSetRectangleNetGrid *GetRectangleNetDialog() const { return m_rectangleNetDialog.get(); }
    void On10x10Grid();
    void On20x20Grid();
    void OnSquareNetGrid();
    void OnCrosshairGrid();
    // Flips the snap switch; its new value.
    int ToggleSnapToGrid();
    void OnGridProperties();
    // Where the grid lies on the client with this scroll origin and zoom, over an image (or live
    // frame) of this size.
    GridPlacement GetGridPlacement(int originX, int originY, double zoom, const QSize &imageSize) const;
    // Paints the grid the GDI way or the accelerated way (accelerated: width follows the zoom).
    void DrawGrid(QPainter &painter, int originX, int originY, double zoom, const QSize &imageSize,
                  bool accelerated) const;
    void LoadGridFromProfile();
    void SaveGridToProfile() const;

    // ---- Mouse and keyboard, by the document's tool state (client points)

    void OnLButtonDown(unsigned flags, const QPoint &client);
    void OnMouseMove(unsigned flags, const QPoint &client);
    void OnLButtonUp(unsigned flags, const QPoint &client);
    void OnLButtonDblClk(unsigned flags, const QPoint &client);
    void HandleRButtonDown(unsigned flags, const QPoint &client);
    void HandleRButtonUp(unsigned flags, const QPoint &client);
    void HandleRButtonDblClk(unsigned flags, const QPoint &client);
    // Keys are Qt key codes; the result tells whether the key goes on to the main window.
    bool OnKeyDown(int key, bool autoRepeat);
    bool OnKeyUp(int key);
    // The context menu for a right click at a client point.
    std::vector<ContextMenuEntry> BuildContextMenu(const QPoint &client);
    bool HasCapture() const { return m_capture; }
    int GetViewCursor() const { return m_cursor; }
    // The side of the eraser's cursor in client pixels: the eraser's square at the current zoom.
    int GetEraserCursorSize() const;
    CPaintTool *GetPaintTool() const { return m_paintTool.get(); }
    // A power notification: event numbers as the system's (0..11, 0x8013 for a setting change with
    // the setting's id and its data word).
    int OnPowerMsgRcvd(unsigned event, const QUuid &setting, unsigned data);

    // ---- Information text

    int IsShowingDatabaseImageInfo() const { return m_showDatabaseImageInfo; }
    int IsShowingInfoInBlack() const { return m_showInfoInBlack; }
    // The text shown over the image: the image's own text, or what the image tells of itself.
    QString GetInformationText() const;

    // ---- What the measurement document asks of the view

    QWidget *GetWindow() override { return ViewWidget(); }
    void RedrawNow() override { Repaint(QRect(), true); }
    void RedrawNow(const QRect &clientRect) override { Repaint(clientRect, true); }
    void SetSizeAllCursor() override { SetViewCursor(CursorSizeAll); }
    void SetToolCursor(int cursorId) override { SetViewCursor(cursorId); }

    // ---- Commands and messages

    bool onCommand(int id) override;
    bool onUpdateCommand(int id, platform::CommandUpdate &update) override;
    qint64 handleMessage(const platform::Message &message) override;
    CImageInfo *GetPreviewImage() const;
    bool IsPreviewWindowOpen() const { return m_previewOpen; }
    QRect GetPreviewGeometry() const { return m_previewGeometry; }

protected:
    // ---- Hooks for the widget
    virtual QSize GetClientSize() const { return m_clientSize; }
    // Repaint part of the view (empty: all of it); now: at once rather than at the next paint.
    virtual void Repaint(const QRect &clientArea, bool now);
    virtual void ApplyCursor(int cursor) { (void)cursor; }
    virtual void ShowStatusText(const QString &text);
    // A dialog rectangle or a point in screen coordinates, as client coordinates of the view.
    virtual QRect ScreenToClient(const QRect &screen) const { return screen; }
    virtual QPoint ScreenToClient(const QPoint &screen) const { return screen; }
    virtual QPoint CursorPosition() const { return {}; }
    virtual QWidget *ViewWidget() { return nullptr; }
    // Dialogs and popups; the defaults answer as Cancel would.
    virtual bool RunFixedSizeRoiDialog(FixedSizeRoiSettings &settings)
    {
        (void)settings;
        return false;
    }
    virtual int RunSelectPaintBitplaneDialog();
    // The popup of bitplanes 9..16 (commands ID_VIEW_BITPLANE_FIRST + 8 .. ID_VIEW_BITPLANE_LAST); the command
    // chosen, 0 for none.
    virtual int RunExtraBitplanesMenu(int shownMask) { (void)shownMask; return 0; }
    virtual void RunFullScreen(const CImageInfo &image) { (void)image; }
    virtual void ShowInfoPopup(const QString &text) { (void)text; }
    virtual void ShowContextMenu(const std::vector<ContextMenuEntry> &entries, const QPoint &client)
    {
        (void)entries;
        (void)client;
    }
    virtual void ShowPreviewWindow(const CImageInfo *image, const QRect &screenGeometry)
    {
        (void)image;
        (void)screenGeometry;
    }
    virtual void ClosePreviewWindow() {}
    virtual void UpdateOverview() {}
    // The view's widget shows the live frames now, or not (hidden, its window minimised): the input
    // device hears it, so that it renders frames only while they are seen.
    void ReportShown(bool shown);
    // Gives the display copy, which the view paints from, pixels of the size; false when they cannot
    // be had.
    virtual bool AllocateDisplayBuffer(CImageInfo &display, const QSize &size);

    // ---- Entry points of tools that other parts of the program provide
    // The bitplane paint tool of a tool state (55..61) on a plane; null while there is none.
    virtual std::unique_ptr<CPaintTool> CreatePaintTool(int tool, int bitplane, int size);
    // The annotation road of the mouse: true when an annotation took the event.
    virtual void StartAnnotationTool(int tool, unsigned flags, const QPoint &client);
    virtual bool AnnotationPress(unsigned flags, const QPoint &client, const QPoint &image);
    virtual bool AnnotationMove(unsigned flags, const QPoint &client);
    virtual bool AnnotationRelease(unsigned flags, const QPoint &client);
    virtual bool AnnotationDoubleClick(unsigned flags, const QPoint &client, const QPoint &image);
    virtual CAnnotation *AnnotationAt(const QPoint &image);
    virtual void DeleteOverlayGrid();
    // The grid properties dialog over colour and width; false when it was cancelled.
    virtual bool RunGridPropertiesDialog(COLORREF &color, int &thickness);
    virtual void StartImageDrag() {}
    // The scale bar a grab places by the settings of the image's magnification.
    virtual void ApplyScaleBarSettings(const CImageInfo &grabbed);
    virtual int GetRightMouseButtonAction() const;
    virtual int GetPaintToolSize(int tool) const;

    void SetViewCursor(int cursor);
    void SetClientSize(const QSize &size) { m_clientSize = size; }
    void SyncGeometry() const;
    // The document: the one set, else the application's measurement document.
    ImageViewDocument *document() const;

private:
    void buildCommands();
    // A dropped image of the case database brings the measurements its case holds of it.
    void AddCaseMeasurements(ImageViewDocument &doc);
    void buildFilterCommands();
    void buildClipboardCommands();
    void buildBitplaneCommands();
    void buildAnnotationCommands();
    void reorderSelectedAnnotation(bool topMost);
    // The shown bitplanes' colours written into the working image.
    void burnInBitplanes();
    // Clears nothing and shows nothing without a bitplane buffer; the common start of the threshold
    // commands.
    bool prepareThreshold();
    // Settings the operator has just chosen that Config.ini did not take: they apply until the
    // program ends, and the operator is told so.
    void warnNotSaved(const QString &what) const;
    // Filters the working image, says when a zero result must be reported, renews its stamp and the
    // display.
    void applyFilter(bool waitCursor, bool reportZero, const std::function<int(CImageInfo &)> &operation);
    // The menu command of a registered image filter: its dialog (with the values it remembers), then
    // the filter on the working image.
    void runRegisteredFilter(const filterregistry::Filter &filter);
    // A registered operation of the "Bitplane operators" submenu: its dialog applies the operation
    // to the planes; the display is rebuilt after OK only.
    void runBitplaneOperation(const bitplaneoperations::BitplaneOperation &operation);
    void transformBitplanes(const std::function<void(cv::Mat &)> &transform);
    void transformGeometry(int statusId, const std::function<int(CImageInfo &)> &operation,
                           const std::function<void(cv::Mat &)> &planes, bool redrawNow);
    void transformTones(int statusId, const std::function<int(CImageInfo &)> &operation);
    void togglePresentation(int mode);
    void updateCustomSetup(platform::CommandUpdate &update);
    void createStartImage();
    // Sized for the working image; false, after the out-of-memory message, when it cannot be had.
    bool sizeDisplayBuffer();
    int takeImage(CImageInfo &&image, int resetPresentation, int fitBitplanes);
    void afterNewImage(int resetPresentation, int fitBitplanes);
    void setBitplaneROI();
    void linkDevice(CVideoInputUnit *device) const;
    void zoomChanged();
    void startRoiCommand();
    void rememberRoutineWindow(platform::WindowHandle window, int tool);
    void completeRoutineTool(const char *message, bool post);
    void cancelRoutineTool();
    void checkRoutineTool();
    void cropToFrame();
    QRect applyPaintPixels(bool final);
    void dropPaintTool();
    void paintToolPress(int tool, unsigned flags, const QPoint &client);
    void defaultPress(unsigned flags, const QPoint &client, const QPoint &image);
    void defaultMove(unsigned flags, const QPoint &client);
    void defaultRelease(unsigned flags, const QPoint &client);
    void whiteBalanceStatus(COLORREF colour, bool inside);
    int tool() const;
    void setCapture(bool capture) { m_capture = capture; }
    qint64 onCreatePreviewImage(bool thumbnail, const QRect &dialog);
    qint64 onMovingPreviewImage(bool thumbnail, const QRect &dialog);
    QSize previewWindowSize(bool thumbnail) const;

    ImageViewDocument *m_document = nullptr;
    mutable QPointer<CMeasureDoc> m_linkedDoc;
    mutable std::unique_ptr<MeasureDocLink> m_docLink;
    int m_renderingMode = 0;

    std::unique_ptr<CImageInfo> m_image;
    std::unique_ptr<CImageInfo> m_display;
    std::unique_ptr<CImageInfo> m_presentation;
    int m_presentationMode = DisplayComposer::PresentationNone;
    CustomFilterSettings m_customFilter;
    DisplayComposer m_composer;

    QImage m_upload; // the display copy's pixels, wrapped for the painting
    std::uint64_t m_uploadGeneration = 0;

    mutable ViewGeometry m_geometry;
    bool m_fitted = false; // the image is shown as zoom to fit left it (no zoom changed it since)
    QSize m_fittedClientSize; // the client size the image was last fitted to
    QSize m_clientSize;
    int m_magnifier = 0;
    double m_magnifierFactor = 2.0;

    std::unique_ptr<CBitplaneBuffer> m_bitplanes;
    int m_currentBitplane = 0;
    std::unique_ptr<CPaintTool> m_paintTool;
    bool m_paintToolStale = false; // the planes were rebuilt whole since the paint tool looked at them
    // A tool's release can let events through (its progress window), and one of them can drop the
    // tool (a new image): the tool is then kept here until its release has returned.
    bool m_paintToolReleasing = false;
    std::vector<std::unique_ptr<CPaintTool>> m_droppedPaintTools;

    std::unique_ptr<CMeasurementROI> m_roi;
    std::unique_ptr<CMeasurementROI> m_crop;
    QRect m_lastCropRect;
    FixedSizeRoiSettings m_fixedRoi;
    // Levels chosen in the intensity threshold that Config.ini did not take; the dialog opens with
    // them instead of the file's.
    std::optional<IntensityThresholdLevels> m_unsavedThresholds;
    QPoint m_roiAnchor;   // the press point of a drawn region or crop frame
    QRect m_roiBefore;    // the region before a drawn one, for a drawing without area
    int m_roiTypeBefore = 0;
    QPoint m_grabOffset;  // press point minus the region's top-left corner

    CAnnotation *m_selectedAnnotation = nullptr;
    QPoint m_whiteBalanceReference;

    CVideoInputUnit *m_ownDevice = nullptr;
    mutable QPointer<CVideoInputUnit> m_linkedDevice;
    int m_shownReported = -1; // what the widget last said: 1 shown, 0 not, -1 nothing yet
    QObject m_deviceLink; // lifetime of the connections to the device's signals

    platform::WindowHandle m_notifyWindow;
    int m_notifyTool = 0;

    bool m_capture = false;
    int m_cursor = CursorArrow;
    QPoint m_panAnchor;
    int m_savedMachine = -1;

    int m_showDatabaseImageInfo = 0;
    int m_showInfoInBlack = 0;

    std::unique_ptr<CCustomFilterAdjustmentsDlg> m_customDialog;
    COleImageDropTarget m_dropTarget;
    bool m_selfDrag = false;
    std::unique_ptr<CPreviewImage> m_previewImage;
    bool m_previewOpen = false;
    QRect m_previewGeometry;
    // The working image as a file or a case last held it: its identity and change stamp.
    QString m_keptImageId;
    std::uint64_t m_keptImageStamp = 0;

    void buildGridCommands();
    void toggleFixedGrid(const platform::ClassInfo &kind, std::unique_ptr<CGrid> (*make)());
    void afterGridToggle();
    std::unique_ptr<CGrid> m_grid;
    int m_snapToGrid = 0;
    COLORREF m_gridColor = DefaultGridColor;
    int m_gridThickness = DefaultGridThickness;
    std::unique_ptr<CSetRectangleNetGrid> m_rectangleNetDialog;

    platform::CommandMap m_commands;
};
