// The view's bitplane commands: showing and hiding planes, clearing them, the threshold dialogs and
// the bitplane operator dialogs. The dialogs belong to the bitplane library and work on the view's
// planes themselves; the view readies the image and rebuilds its display.
#include "view/ImageViewModel.h"

#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/bitplanes/widgets/BitplaneOpDlgs.h"
#include "libs/bitplanes/widgets/BitplaneOperations.h"
#include "libs/bitplanes/widgets/ThresholdDlgs.h"
#include "libs/util/ConfigFile.h"
#include "libs/util/SettingsValues.h"
#include "platform/Prompts.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "view/ImageViewDocument.h"
#include "view/ShowBitplanesDlg.h"

#include <array>
#include <memory>

namespace {

const QString kThresholds = QStringLiteral("Thresholds");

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
    m_commands.addCommandRange(ID_REFRESH_BITPLANES, ID_VIEW_BITPLANE_LAST, [this](int id) {
        ToggleBitplanes(id == ID_REFRESH_BITPLANES ? 0 : 1 << (id - ID_VIEW_BITPLANE_FIRST));
    });
    m_commands.addUpdateRange(
        ID_REFRESH_BITPLANES, ID_VIEW_BITPLANE_LAST, [this, frozenWithPlanes](int id, CommandUpdate &update) {
            frozenWithPlanes(update);
            if (m_bitplanes && id != ID_REFRESH_BITPLANES)
                update.checked = (m_bitplanes->GetSelectedBitplaneMask() >> (id - ID_VIEW_BITPLANE_FIRST)) & 1;
        });
    m_commands.addCommand(ID_EXTRA_BITPLANES, [this] {
        if (!m_bitplanes)
            return;
        const int chosen = RunExtraBitplanesMenu(m_bitplanes->GetSelectedBitplaneMask());
        if (chosen >= ID_VIEW_BITPLANE_FIRST + 8 && chosen <= ID_VIEW_BITPLANE_LAST)
            onCommand(chosen);
    });
    m_commands.addUpdate(ID_EXTRA_BITPLANES, frozenWithPlanes);
    m_commands.addCommand(ID_CLEAR_ALL_BITPLANES, [this] {
        if (!m_bitplanes)
            return;
        m_bitplanes->ClearAllBitplanes();
        UpdateDisplay(nullptr);
        Repaint(QRect(), true);
    });
    m_commands.addUpdate(ID_CLEAR_ALL_BITPLANES, frozenWithPlanes);
    // The main frame makes this button a popup of the planes; the view gives its state only.
    m_commands.addCommand(ID_CLEAR_BITPLANE, [] {});
    m_commands.addUpdate(ID_CLEAR_BITPLANE, frozenWithPlanes);
    m_commands.addCommand(ID_BITPLANE_CLEAR_ALL, [this] {
        if (!m_bitplanes)
            return;
        m_bitplanes->ClearAllBitplanes();
        UpdateDisplay(nullptr);
    });
    m_commands.addCommand(ID_THRESHOLD_INTENSITY, [this] { OnThresholdIntensity(); });
    m_commands.addCommand(ID_THRESHOLD_RGB, [this] { OnThresholdRGB(); });
    m_commands.addCommand(ID_THRESHOLD_HLS, [this] { OnThresholdHLS(); });
    for (const bitplaneoperations::BitplaneOperation *operation : bitplaneoperations::Operations()) {
        if (operation->menu.command != 0)
            m_commands.addCommand(operation->menu.command, [this, operation] { runBitplaneOperation(*operation); });
    }
    m_commands.addUpdate(ID_BITPLANE_LOGICAL_OPERATORS,
                         [this](CommandUpdate &update) { update.enabled = IsFrozen() != 0; });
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
    // The command opens with the first plane chosen; only the levels are kept.
    IntensityThresholdParams values;
    values.enabled[0] = 1;
    values.low = levels.low;
    values.high = levels.high;
    CIntensityThresholdDlg dialog(m_image.get(), m_bitplanes.get(), ViewWidget(), 0, values);
    if (run(dialog)) {
        m_bitplanes->SetThresholdedImageID(m_image->GetImageID());
        levels.low = dialog.GetValues().low;
        levels.high = dialog.GetValues().high;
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
    if (run(dialog))
        m_bitplanes->SetThresholdedImageID(m_image->GetImageID());
    UpdateDisplay(nullptr);
}

void ImageViewModel::OnThresholdHLS()
{
    if (!prepareThreshold())
        return;
    CHLSThresholdDlg dialog(m_image.get(), m_bitplanes.get(), ViewWidget());
    if (run(dialog))
        m_bitplanes->SetThresholdedImageID(m_image->GetImageID());
    UpdateDisplay(nullptr);
}

void ImageViewModel::runBitplaneOperation(const bitplaneoperations::BitplaneOperation &operation)
{
    if (!m_bitplanes)
        return;
    // Only the operations that select objects by size or feature are given the working image: a
    // kernel operation's dialog works on the planes alone and offers cycles, not a size.
    std::unique_ptr<CBitplaneOperatorDlg> dialog =
        bitplaneoperations::MakeDialog(operation, m_bitplanes.get(), ViewWidget(), m_image.get());
    if (dialog && run(*dialog))
        UpdateDisplay(nullptr);
}

int ImageViewModel::RunSelectPaintBitplaneDialog()
{
    CSelectSingleBitplaneDlg dialog(ViewWidget());
    dialog.m_strCaption = platform::loadString(IDS_SELECT_PAINT_BITPLANE);
    dialog.m_nMask = m_currentBitplane;
    return run(dialog) ? dialog.m_nMask : 0;
}
