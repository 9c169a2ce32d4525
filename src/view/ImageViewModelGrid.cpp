// The view's overlay grid: its commands, snapping, drawing and its place in the profile.
#include "view/ImageViewModel.h"

#include "libs/util/EventLogger.h"
#include "platform/ProfileStore.h"
#include "platform/Prompts.h"
#include "resources/CommandIds.h"
#include "view/GridDialogs.h"
#include "view/ImageViewDocument.h"

#include <algorithm>

namespace {

const QString kGridSection = QStringLiteral("GRID");
const QString kGridData = QStringLiteral("GridData");
const QString kSnapTo = QStringLiteral("SnapTo");
// Colour and thickness are kept in this section, the grid data and the snap flag in kGridSection.
// Loading and saving must use the same pairs of section and key.
const QString kColorSection = QStringLiteral("Grid");
const QString kColor = QStringLiteral("Color");
const QString kThickness = QStringLiteral("Thickness");

// A line width read from the profile or typed is held to what can be drawn sensibly.
constexpr int kMaxThickness = 100;

int heldThickness(int thickness)
{
    // A thickness of 0 becomes 1, 250 becomes 100, and 3 stays 3.
    return std::clamp(thickness, 1, kMaxThickness);
}

// Gives the fixed grid classes one common function signature, so that toggleFixedGrid can take a
// plain function pointer.
template <class Grid>
std::unique_ptr<CGrid> make()
{
    return std::make_unique<Grid>();
}

} // namespace

void ImageViewModel::buildGridCommands()
{
    using platform::CommandUpdate;
    // Builds an update handler that compares class information by address, so only a grid of
    // exactly that class is checked. The kind is held by reference and must outlive the commands.
    const auto checkedWhile = [this](const platform::ClassInfo &kind) {
        return [this, &kind](CommandUpdate &update) {
            update.enabled = true;
            update.checked = m_grid && &m_grid->classInfo() == &kind;
        };
    };
    m_commands.addCommand(ID_GRID_10X10, [this] { On10x10Grid(); });
    m_commands.addUpdate(ID_GRID_10X10, checkedWhile(C10x10Grid::staticClassInfo()));
    m_commands.addCommand(ID_GRID_20X20, [this] { On20x20Grid(); });
    m_commands.addUpdate(ID_GRID_20X20, checkedWhile(C20x20Grid::staticClassInfo()));
    m_commands.addCommand(ID_GRID_CROSSHAIR, [this] { OnCrosshairGrid(); });
    m_commands.addUpdate(ID_GRID_CROSSHAIR, checkedWhile(CCrossHairGrid::staticClassInfo()));
    m_commands.addCommand(ID_GRID_SQUARE_NET, [this] { OnSquareNetGrid(); });
    m_commands.addUpdate(ID_GRID_SQUARE_NET, [this](CommandUpdate &update) {
        update.enabled = true;
        update.checked = dynamic_cast<CRectangleGrid *>(m_grid.get()) != nullptr;
        // The fixed grid commands do not touch the net's dialog. If one of them replaces the net,
        // the dialog is hidden here at the next update.
        if (!update.checked && m_rectangleNetDialog)
            m_rectangleNetDialog->hide();
    });
    m_commands.addCommand(ID_SNAP_TO_GRID, [this] { ToggleSnapToGrid(); });
    m_commands.addUpdate(ID_SNAP_TO_GRID, [this](CommandUpdate &update) {
        update.enabled = true;
        update.checked = m_snapToGrid != 0;
    });
    m_commands.addCommand(ID_GRID_PROPERTIES, [this] { OnGridProperties(); });
}

void ImageViewModel::toggleFixedGrid(const platform::ClassInfo &kind, std::unique_ptr<CGrid> (*makeGrid)())
{
    // The same kind again switches the grid off, another kind replaces it. With the 10x10 grid
    // shown, choosing 10x10 leaves none and choosing 20x20 swaps it.
    if (m_grid && &m_grid->classInfo() == &kind) {
        m_grid.reset();
    } else {
        m_grid.reset();
        m_grid = makeGrid();
    }
    Repaint(QRect(), true);
    afterGridToggle();
}

void ImageViewModel::afterGridToggle()
{
    // The program's view draws every overlay itself: there is no overlay window to bring up.
}

void ImageViewModel::On10x10Grid()
{
    toggleFixedGrid(C10x10Grid::staticClassInfo(), &make<C10x10Grid>);
}

void ImageViewModel::On20x20Grid()
{
    toggleFixedGrid(C20x20Grid::staticClassInfo(), &make<C20x20Grid>);
}

void ImageViewModel::OnCrosshairGrid()
{
    toggleFixedGrid(CCrossHairGrid::staticClassInfo(), &make<CCrossHairGrid>);
}

void ImageViewModel::OnSquareNetGrid()
{
    if (dynamic_cast<CRectangleGrid *>(m_grid.get())) {
        m_grid.reset();
        if (m_rectangleNetDialog)
            m_rectangleNetDialog->hide();
    } else {
        // This puts the net in place but shows the dialog only if a net was there before, so the
        // dialog is shown separately below.
        ShowRectangleGridDialog();
        if (m_rectangleNetDialog)
            m_rectangleNetDialog->show();
    }
    Repaint(QRect(), true);
    afterGridToggle();
}

CGrid *ImageViewModel::ShowRectangleGridDialog()
{
    if (!m_rectangleNetDialog)
        m_rectangleNetDialog = std::make_unique<CSetRectangleNetGrid>(this, ViewWidget());
    // An existing net is kept and its dialog shown. A grid of another kind is removed, which lets
    // the next block build a net.
    if (dynamic_cast<CRectangleGrid *>(m_grid.get())) {
        m_rectangleNetDialog->show();
    } else if (m_grid) {
        m_grid.reset();
    }
    if (!m_grid) {
        auto net = std::make_unique<CRectangleGrid>();
        // The dialog supplies the starting values, so it must exist before the net is built. The
        // six values are width, height, left, top, right and bottom, in that order.
        const std::array<double, 6> values = m_rectangleNetDialog->GetValuesInImageUnit();
        net->SetValues(values[0], values[1], values[2], values[3], values[4], values[5]);
        m_grid = std::move(net);
    }
    return m_grid.get();
}

int ImageViewModel::SetRectangleGrid(double width, double height, double left, double top, double right,
                                     double bottom)
{
    // This makes sure the current grid is a net. A new one starts with the dialog's values, which
    // the arguments then replace.
    ShowRectangleGridDialog();
    auto *net = dynamic_cast<CRectangleGrid *>(m_grid.get());
    if (!net)
        return 0;
    net->SetValues(width, height, left, top, right, bottom);
    Repaint(QRect(), true);
    return 1;
}

void ImageViewModel::RemoveGrid()
{
    m_grid.reset();
    Repaint(QRect(), true);
    if (ImageViewDocument *doc = document())
        doc->LoadExportSettings();
}

// Only frees the grid. Unlike RemoveGrid it neither repaints nor reloads the export settings.
void ImageViewModel::DeleteOverlayGrid()
{
    m_grid.reset();
}

int ImageViewModel::ToggleSnapToGrid()
{
    // The flag can be switched without a grid, and SnapPointToGrid tests for both. It stays
    // exactly 0 or 1, the form in which it is stored.
    m_snapToGrid = m_snapToGrid ? 0 : 1;
    return m_snapToGrid;
}

void ImageViewModel::OnGridProperties()
{
    // The dialog works on copies, so cancelling it leaves the view's colour and thickness
    // unchanged.
    COLORREF color = m_gridColor;
    int thickness = m_gridThickness;
    if (!RunGridPropertiesDialog(color, thickness))
        return;
    m_gridColor = color;
    m_gridThickness = heldThickness(thickness);
    Repaint(QRect(), true);
}

bool ImageViewModel::RunGridPropertiesDialog(COLORREF &color, int &thickness)
{
    CGridPropertiesDlg dialog(ViewWidget());
    dialog.m_nThickness = thickness;
    dialog.m_color = color;
    // Both arguments are written only after acceptance; on a refusal the caller's values stay as
    // they were.
    if (platform::Prompts::current().runDialog(dialog, QStringLiteral("CGridPropertiesDlg")) != QDialog::Accepted)
        return false;
    thickness = dialog.m_nThickness;
    color = dialog.m_color;
    return true;
}

int ImageViewModel::SnapPointToGrid(QPoint &client)
{
    // A result of 0 means the point was left alone. A result of 1 means it was handed to the grid,
    // even if it already lay on a line.
    if (!m_grid || !m_snapToGrid || !m_image)
        return 0;
    int originX = 0;
    int originY = 0;
    GetScrollOrigin(originX, originY);
    // The placement is built by the same function that DrawGrid uses, so with equal origin and
    // zoom a point snaps to the lines as drawn.
    m_grid->SnapToGrid(client, GetGridPlacement(originX, originY, GetZoom(),
                                                QSize(m_image->GetWidth(), m_image->GetHeight())));
    return 1;
}

GridPlacement ImageViewModel::GetGridPlacement(int originX, int originY, double zoom, const QSize &imageSize) const
{
    GridPlacement placement;
    placement.imageSize = imageSize;
    // The test prevents a division by zero; without a usable scale factor the placement keeps its
    // default units. A pixel width of 2 with a scale factor of 4 gives 0.5 units per pixel.
    if (m_image && m_image->GetScaleFactor() > 0) {
        placement.unitsPerPixelX = m_image->GetPixelWidth() / m_image->GetScaleFactor();
        placement.unitsPerPixelY = m_image->GetPixelHeight() / m_image->GetScaleFactor();
    }
    // Origin and zoom are copied into the function, so later scrolling does not affect it. It
    // still calls back into the view, which must outlive the placement.
    placement.toClient = [this, originX, originY, zoom](const QPoint &image) {
        return ImageToClientAt(image, originX, originY, zoom);
    };
    return placement;
}

void ImageViewModel::DrawGrid(QPainter &painter, int originX, int originY, double zoom, const QSize &imageSize,
                              bool accelerated) const
{
    if (!m_grid)
        return;
    // The placement follows the arguments and not the view's current scroll position and zoom, so
    // the caller decides where and how large the grid is drawn.
    const GridPlacement placement = GetGridPlacement(originX, originY, zoom, imageSize);
    if (accelerated)
        m_grid->DrawDD(painter, placement, m_gridColor, m_gridThickness, zoom);
    else
        m_grid->Draw(painter, placement, m_gridColor, m_gridThickness);
}

void ImageViewModel::LoadGridFromProfile()
{
    platform::ProfileStore &profile = platform::ProfileStore::instance();
    m_snapToGrid = profile.readInt(kGridSection, kSnapTo, 0) ? 1 : 0;
    // The mask keeps the three colour bytes and clears the top one: a stored 0x12345678 becomes
    // 0x345678.
    m_gridColor = COLORREF(profile.readInt(kColorSection, kColor, int(DefaultGridColor))) & 0xFFFFFF;
    m_gridThickness = heldThickness(profile.readInt(kColorSection, kThickness, DefaultGridThickness));
    QString error;
    m_grid = gridstore::load(profile.readBinary(kGridSection, kGridData), &error);
    // A grid that cannot be read leaves the view without one; the operator is not troubled.
    if (!error.isEmpty())
        LOG_EVENT(1, QStringLiteral("The stored grid could not be read: %1").arg(error),
                  QStringLiteral("ImageViewModel::LoadGridFromProfile"));
}

void ImageViewModel::SaveGridToProfile() const
{
    platform::ProfileStore &profile = platform::ProfileStore::instance();
    const QByteArray bytes = gridstore::save(m_grid.get());
    // An empty result is not written, so grid data already in the profile stays there. The snap
    // flag, colour and thickness are written in either case.
    if (!bytes.isEmpty())
        profile.writeBinary(kGridSection, kGridData, bytes);
    profile.writeInt(kGridSection, kSnapTo, m_snapToGrid);
    profile.writeInt(kColorSection, kColor, int(m_gridColor));
    profile.writeInt(kColorSection, kThickness, m_gridThickness);
}
