// The view's bitplane commands: showing and hiding planes, clearing them, the threshold dialogs and
// the bitplane operator dialogs. The dialogs belong to the bitplane library and work on the view's
// planes themselves; the view readies the image and rebuilds its display.
#include "view/ImageViewModel.h"

#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/bitplanes/widgets/BitplaneOpDlgs.h"
#include "libs/bitplanes/widgets/ThresholdDlgs.h"
#include "libs/util/ConfigFile.h"
#include "libs/util/SettingsValues.h"
#include "platform/Prompts.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "view/ImageViewDocument.h"
#include "view/ShowBitplanesDlg.h"

#include <array>
#include <memory>

namespace {

const QString kThresholds = QStringLiteral("Thresholds");

using DialogFactory = std::unique_ptr<CBitplaneOperatorDlg> (*)(CBitplaneBuffer *, QWidget *, CImageInfo *);

struct OperatorCommand
{
    int command;
    const char *dialogClass;
    DialogFactory make;
};

template <typename Dialog>
std::unique_ptr<CBitplaneOperatorDlg> makeDialog(CBitplaneBuffer *buffer, QWidget *view, CImageInfo *)
{
    return std::make_unique<Dialog>(buffer, view);
}

// The six dialogs that select objects by size or feature are given the working image too.
template <typename Dialog>
std::unique_ptr<CBitplaneOperatorDlg> makeImageDialog(CBitplaneBuffer *buffer, QWidget *view, CImageInfo *image)
{
    return std::make_unique<Dialog>(buffer, view, image);
}

#define LUMAXIS_OPERATOR(Command, Dialog) {Command, #Dialog, &makeDialog<Dialog>}
#define LUMAXIS_IMAGE_OPERATOR(Command, Dialog) {Command, #Dialog, &makeImageDialog<Dialog>}
const std::array<OperatorCommand, 35> kOperators = {{
    LUMAXIS_OPERATOR(40761, CBitplaneOpDlgBinaryBoolean),
    LUMAXIS_OPERATOR(40782, CBitplaneOpDlgBoundaryFill),
    LUMAXIS_OPERATOR(40783, CBitplaneOpDlgBorderElimination),
    LUMAXIS_IMAGE_OPERATOR(40784, CBitplaneOpDlgMoveByChoordSize),
    LUMAXIS_IMAGE_OPERATOR(40847, CBitplaneOpDlgClearByChoordSize),
    LUMAXIS_OPERATOR(40863, CBitplaneOpDlgClearOutsideROI),
    LUMAXIS_OPERATOR(40785, CBitplaneOpDlgClear),
    LUMAXIS_OPERATOR(40786, CBitplaneOpDlgClose),
    LUMAXIS_OPERATOR(40787, CBitplaneOpDlgConvexHull),
    LUMAXIS_OPERATOR(40788, CBitplaneOpDlgCopy),
    LUMAXIS_OPERATOR(40789, CBitplaneOpDlgDeltaConvexHull),
    LUMAXIS_OPERATOR(40790, CBitplaneOpDlgDeltaDilate),
    LUMAXIS_OPERATOR(40791, CBitplaneOpDlgDeltaErode),
    LUMAXIS_OPERATOR(40792, CBitplaneOpDlgDeltaPrune),
    LUMAXIS_OPERATOR(40793, CBitplaneOpDlgDeltaThick),
    LUMAXIS_OPERATOR(40794, CBitplaneOpDlgDeltaThin),
    LUMAXIS_OPERATOR(40795, CBitplaneOpDlgDilate),
    LUMAXIS_OPERATOR(40796, CBitplaneOpDlgErode),
    LUMAXIS_IMAGE_OPERATOR(40797, CBitplaneOpDlgMoveByFeatureSize),
    LUMAXIS_IMAGE_OPERATOR(40843, CBitplaneOpDlgClearByFeatureSize),
    LUMAXIS_OPERATOR(40798, CBitplaneOpDlgFill),
    LUMAXIS_OPERATOR(40799, CBitplaneOpDlgRadialGrid),
    LUMAXIS_OPERATOR(40800, CBitplaneOpDlgSquareGrid),
    LUMAXIS_OPERATOR(40801, CBitplaneOpDlgMoveByIntersection),
    LUMAXIS_OPERATOR(40848, CBitplaneOpDlgClearByIntersection),
    LUMAXIS_OPERATOR(40802, CBitplaneOpDlgInvert),
    LUMAXIS_OPERATOR(40803, CBitplaneOpDlgOpen),
    LUMAXIS_OPERATOR(40804, CBitplaneOpDlgPrune),
    LUMAXIS_OPERATOR(40805, CBitplaneOpDlgSeed),
    LUMAXIS_OPERATOR(40806, CBitplaneOpDlgSeparate),
    LUMAXIS_OPERATOR(40860, CBitplaneOpDlgWatershedSeparate),
    LUMAXIS_OPERATOR(40807, CBitplaneOpDlgThick),
    LUMAXIS_OPERATOR(40808, CBitplaneOpDlgThin),
    LUMAXIS_IMAGE_OPERATOR(40809, CBitplaneOpDlgMoveByPixelSize),
    LUMAXIS_IMAGE_OPERATOR(40849, CBitplaneOpDlgClearByPixelSize),
}};
#undef LUMAXIS_OPERATOR
#undef LUMAXIS_IMAGE_OPERATOR

const OperatorCommand *findOperator(int command)
{
    for (const OperatorCommand &entry : kOperators)
        if (entry.command == command)
            return &entry;
    return nullptr;
}

QString lowKey(int i)
{
    return QStringLiteral("IntensityLow_%1").arg(i);
}

QString highKey(int i)
{
    return QStringLiteral("IntensityHigh_%1").arg(i);
}

bool run(QDialog &dialog)
{
    return platform::Prompts::current().runDialog(dialog) == QDialog::Accepted;
}

} // namespace

void IntensityThresholdLevels::Load()
{
    for (std::size_t i = 0; i < 16; ++i) {
        low[i] = GetIntFromConfigFile(kThresholds, lowKey(int(i)), 0);
        high[i] = GetIntFromConfigFile(kThresholds, highKey(int(i)), 128);
    }
}

bool IntensityThresholdLevels::Save() const
{
    // Every level is tried, so one that fails does not keep the others from the file.
    bool saved = true;
    for (std::size_t i = 0; i < 16; ++i) {
        saved &= settingsvalues::writeConfigInt(kThresholds, lowKey(int(i)), low[i]);
        saved &= settingsvalues::writeConfigInt(kThresholds, highKey(int(i)), high[i]);
    }
    return saved;
}

void ImageViewModel::buildBitplaneCommands()
{
    using platform::CommandUpdate;
    // Showing planes and clearing them works on a frozen image only.
    const auto frozenWithPlanes = [this](CommandUpdate &update) {
        update.enabled = m_bitplanes && IsFrozen();
        update.checked = false;
    };
    m_commands.addCommandRange(IdRefreshBitplanes, IdLastBitplane, [this](int id) {
        ToggleBitplanes(id == IdRefreshBitplanes ? 0 : 1 << (id - IdFirstBitplane));
    });
    m_commands.addUpdateRange(IdRefreshBitplanes, IdLastBitplane, [this, frozenWithPlanes](int id, CommandUpdate &update) {
        frozenWithPlanes(update);
        if (m_bitplanes && id != IdRefreshBitplanes)
            update.checked = (m_bitplanes->GetSelectedBitplaneMask() >> (id - IdFirstBitplane)) & 1;
    });
    m_commands.addCommand(IdExtraBitplanes, [this] {
        if (!m_bitplanes)
            return;
        const int chosen = RunExtraBitplanesMenu(m_bitplanes->GetSelectedBitplaneMask());
        if (chosen >= IdFirstBitplane + 8 && chosen <= IdLastBitplane)
            onCommand(chosen);
    });
    m_commands.addUpdate(IdExtraBitplanes, frozenWithPlanes);
    m_commands.addCommand(IdClearAllBitplanes, [this] {
        if (!m_bitplanes)
            return;
        m_bitplanes->ClearAllBitplanes();
        UpdateDisplay(nullptr);
        Repaint(QRect(), true);
    });
    m_commands.addUpdate(IdClearAllBitplanes, frozenWithPlanes);
    // The main frame makes this button a popup of the planes; the view gives its state only.
    m_commands.addCommand(IdClearBitplane, [] {});
    m_commands.addUpdate(IdClearBitplane, frozenWithPlanes);
    m_commands.addCommand(IdClearAllBitplanesOperator, [this] {
        if (!m_bitplanes)
            return;
        m_bitplanes->ClearAllBitplanes();
        UpdateDisplay(nullptr);
    });
    m_commands.addCommand(IdThresholdIntensity, [this] { OnThresholdIntensity(); });
    m_commands.addCommand(IdThresholdRGB, [this] { OnThresholdRGB(); });
    m_commands.addCommand(IdThresholdHLS, [this] { OnThresholdHLS(); });
    for (const OperatorCommand &entry : kOperators) {
        m_commands.addCommand(entry.command, [this, id = entry.command] { OnBitplaneOperator(id); });
        if (entry.command == IdLogicalOperators)
            m_commands.addUpdate(entry.command, [this](CommandUpdate &update) { update.enabled = IsFrozen() != 0; });
    }
}

bool ImageViewModel::prepareThreshold()
{
    if (!m_bitplanes)
        return false;
    DiscardOverlays();
    ResetPresentationFilter();
    if (ImageViewDocument *doc = document())
        doc->CancelTool();
    Repaint(QRect(), true);
    Freeze(1, 0);
    return m_image != nullptr;
}

void ImageViewModel::OnThresholdIntensity()
{
    if (!prepareThreshold())
        return;
    IntensityThresholdLevels levels;
    if (m_unsavedThresholds)
        levels = *m_unsavedThresholds;
    else
        levels.Load();
    CIntensityThresholdDlg dialog(m_image.get(), m_bitplanes.get(), ViewWidget(), 0, 1, levels.low.data(),
                                  levels.high.data());
    if (run(dialog)) {
        for (std::size_t i = 0; i < 16; ++i) {
            int enabled = 0;
            dialog.GetThresholds(int(i), enabled, levels.low[i], levels.high[i]);
        }
        if (levels.Save()) {
            m_unsavedThresholds.reset();
        } else {
            m_unsavedThresholds = levels;
            warnNotSaved(QStringLiteral("threshold levels"));
        }
    }
    UpdateDisplay(nullptr);
}

void ImageViewModel::OnThresholdRGB()
{
    if (!prepareThreshold())
        return;
    CColorRGBThresholdDlg dialog(m_image.get(), m_bitplanes.get(), ViewWidget());
    run(dialog);
    UpdateDisplay(nullptr);
}

void ImageViewModel::OnThresholdHLS()
{
    if (!prepareThreshold())
        return;
    CHLSThresholdDlg dialog(m_image.get(), m_bitplanes.get(), ViewWidget());
    run(dialog);
    UpdateDisplay(nullptr);
}

const char *ImageViewModel::BitplaneOperatorDialogClass(int command)
{
    const OperatorCommand *entry = findOperator(command);
    return entry ? entry->dialogClass : nullptr;
}

bool ImageViewModel::OnBitplaneOperator(int command)
{
    const OperatorCommand *entry = findOperator(command);
    if (!entry)
        return false;
    if (!m_bitplanes)
        return true;
    std::unique_ptr<CBitplaneOperatorDlg> dialog = entry->make(m_bitplanes.get(), ViewWidget(), m_image.get());
    if (run(*dialog))
        UpdateDisplay(nullptr);
    return true;
}

int ImageViewModel::RunSelectPaintBitplaneDialog()
{
    CSelectSingleBitplaneDlg dialog(ViewWidget());
    dialog.m_strCaption = platform::loadString(IDS_SELECT_PAINT_BITPLANE);
    dialog.m_nMask = m_currentBitplane;
    return run(dialog) ? dialog.m_nMask : 0;
}
