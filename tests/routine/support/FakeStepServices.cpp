/*
 * Fakes of the shell, view and document that steps work on, written so a test can compare what a
 * step did as plain text. Each method here that stands for an action appends its name and
 * arguments to its object's calls list, then returns an answer the test has set or a simple fixed
 * rule. FakeStepServices registers the three objects for its lifetime and clears the registration
 * at its end. That registration is shared by the whole program, so only one such object should
 * live at a time.
 */
#include "FakeStepServices.h"

#include "routine/commands/StepProtocol.h"

namespace {

// Steps and windows become fixed words because their addresses or handles would differ from run to
// run and could not be compared.
QString describeParam(const platform::MessageParam &param)
{
    switch (param.kind()) {
    case platform::MessageParam::Kind::Object:
        return QStringLiteral("step");
    case platform::MessageParam::Kind::Window:
        return QStringLiteral("window");
    default:
        return param.toString();
    }
}

} // namespace

QString describeMessage(const platform::Message &message)
{
    QString name;
    // Has to come before the hub lookup, so that the recorded name does not depend on which
    // spelling the hub would give.
    if (message.id == stepprotocol::CmdGoto())
        name = QStringLiteral("CmdGoto"); // one id for both spellings
    else
        name = platform::MessageHub::instance().messageName(message.id);
    // An id without a registered name is shown as its number, for example 1025(0,0).
    if (name.isEmpty())
        name = QString::number(message.id);
    // The arg call with several strings replaces all markers in one pass, so a percent sign inside
    // a parameter's text is not taken for a marker.
    return QStringLiteral("%1(%2,%3)").arg(name, describeParam(message.wParam), describeParam(message.lParam));
}

// ---- FakeStepShell

bool FakeStepShell::SaveImageToFile(const QString &path)
{
    calls << QStringLiteral("SaveImageToFile(%1)").arg(path);
    return saveSucceeds;
}

bool FakeStepShell::StoreImageInOpenCase(const CImageInfo &image, const MeasureList &measures)
{
    // Only the image size and the number of measures are recorded, and the call is listed even
    // when the answer is failure.
    calls << QStringLiteral("StoreImageInOpenCase(%1x%2,%3)").arg(image.GetWidth()).arg(image.GetHeight()).arg(measures.size());
    return storeSucceeds;
}

QString FakeStepShell::GetBitplaneDisplayName(int index) const
{
    // Must precede the array access below, which has no range check of its own.
    if (index < 0 || index > 15)
        return {};
    const QString name = bitplaneNames[std::size_t(index)].isEmpty() ? QStringLiteral("Plane") : bitplaneNames[std::size_t(index)];
    // The index counts from 0 and the label from 1: index 0 without a name gives Plane(1).
    return QString::asprintf("%s(%d)", qUtf8Printable(name), index + 1);
}

// ---- FakeStepView

void FakeStepView::UpdateDisplay(const QRect *area, int unused)
{
    calls << (area ? QStringLiteral("UpdateDisplay(area,%1)").arg(unused) : QStringLiteral("UpdateDisplay(all,%1)").arg(unused));
}

int FakeStepView::Freeze(int grab, int value)
{
    calls << QStringLiteral("Freeze(%1,%2)").arg(grab).arg(value);
    return 1;
}

int FakeStepView::LoadImageFile(const QString &path)
{
    calls << QStringLiteral("LoadImageFile(%1)").arg(path);
    return imageLoads ? 1 : 0;
}

int FakeStepView::RestoreImageSameSize(const CImageInfo &restored)
{
    calls << QStringLiteral("RestoreImageSameSize(%1x%2)").arg(restored.GetWidth()).arg(restored.GetHeight());
    // Succeeds only when both sides match the current image, which itself is left unchanged.
    return restored.GetWidth() == image.GetWidth() && restored.GetHeight() == image.GetHeight() ? 1 : 0;
}

int FakeStepView::RestoreImageClearBitplanes(const CImageInfo &restored)
{
    calls << QStringLiteral("RestoreImageClearBitplanes(%1x%2)").arg(restored.GetWidth()).arg(restored.GetHeight());
    return 1;
}

int FakeStepView::StoreImageInBuffer(int index)
{
    calls << QStringLiteral("StoreImageInBuffer(%1)").arg(index);
    // Buffers 0 to 4 exist. A refused index is still recorded, and for an accepted one only the
    // fact that it is filled is kept, not the image.
    if (index < 0 || index > 4)
        return 0;
    filledBuffers[index] = true;
    return 1;
}

int FakeStepView::RestoreImageFromBuffer(int index)
{
    calls << QStringLiteral("RestoreImageFromBuffer(%1)").arg(index);
    // Looked up with find, since operator[] would add an entry for every buffer merely asked
    // about.
    const auto found = filledBuffers.find(index);
    return found != filledBuffers.end() && found->second ? 1 : 0;
}

void FakeStepView::ThresholdIntensity(const IntensityThresholdParams &values)
{
    // The levels as the threshold compares them.
    const IntensityRanges ranges = values.Ranges();
    QStringList levels;
    for (std::size_t i = 0; i < 16; ++i) {
        // One bit per plane: mask 5 lists levels for planes 0 and 2 only.
        if (ranges.mask & (1 << i))
            levels << QStringLiteral("%1:%2-%3").arg(i).arg(ranges.low[i]).arg(ranges.high[i]);
    }
    calls << QStringLiteral("ThresholdIntensity(%1,[%2])").arg(ranges.mask).arg(levels.join(QLatin1Char(' ')));
}

namespace {

// The limits as the threshold compares them: index, then each channel's low and high.
QString rangesCall(const char *name, int index, const ChannelRanges &r)
{
    return QStringLiteral("%1(%2,%3,%4,%5,%6,%7,%8)")
        .arg(QLatin1String(name))
        .arg(index)
        .arg(r.low[0])
        .arg(r.high[0])
        .arg(r.low[1])
        .arg(r.high[1])
        .arg(r.low[2])
        .arg(r.high[2]);
}

} // namespace

void FakeStepView::ThresholdHLS(const HLSThresholdParams &values)
{
    calls << rangesCall("ThresholdHLS", values.bitplane, values.Ranges());
}

void FakeStepView::ThresholdRGB(const RGBThresholdParams &values)
{
    calls << rangesCall("ThresholdRGB", values.bitplane, values.Ranges());
}

int FakeStepView::AutoThreshold(int index, int polarity)
{
    calls << QStringLiteral("AutoThreshold(%1,%2)").arg(index).arg(polarity);
    return autoThresholdResult;
}

void FakeStepView::SetROIRect(const QRect &rect)
{
    // QRect's right and bottom are inclusive, so a 10 x 10 rectangle at the origin is recorded as
    // 0,0,9,9.
    calls << QStringLiteral("SetROIRect(%1,%2,%3,%4)").arg(rect.left()).arg(rect.top()).arg(rect.right()).arg(rect.bottom());
    roi = rect;
}

int FakeStepView::SetFixedSizeROI(double width, double height, const QString &unit)
{
    // Recorded only; roi keeps its previous value.
    calls << QStringLiteral("SetFixedSizeROI(%1,%2,%3)").arg(width).arg(height).arg(unit);
    return 1;
}

// ---- FakeStepDocument

int FakeStepDocument::FieldMeasure(const QString &name, const CBitplaneFieldMeasureSettings *, quint16 planes,
                                   double *result)
{
    calls << QStringLiteral("FieldMeasure(%1,%2)").arg(name).arg(planes);
    // The caller may pass null when it wants no value. The value is written even if measureResult
    // reports failure.
    if (result)
        *result = fieldResult;
    return measureResult;
}

int FakeStepDocument::ObjectMeasure(const QString &name, const CBitplaneObjectMeasureSettings *, quint16 planes)
{
    calls << QStringLiteral("ObjectMeasure(%1,%2)").arg(name).arg(planes);
    return measureResult;
}

int FakeStepDocument::RelativeAreaMeasure(const QString &name, int referencePlane, const std::array<int, 16> &planes)
{
    QStringList flags;
    // The 16 flags are joined without separators, so planes 0 and 3 set to 1 read
    // 1001000000000000.
    for (int flag : planes)
        flags << QString::number(flag);
    calls << QStringLiteral("RelativeAreaMeasure(%1,%2,%3)").arg(name).arg(referencePlane).arg(flags.join(QString()));
    return measureResult;
}

// ---- FakeStepServices

FakeStepServices::FakeStepServices()
{
    // Gives steps a small image to work on from the start, before the view is made reachable.
    view.image.InitImage(64, 48, RGB(10, 10, 10));
    StepServices::Install(&shell, &view, &document);
}

FakeStepServices::~FakeStepServices()
{
    // Runs before the members are destroyed, so the services never point at dead fakes.
    StepServices::Install(nullptr, nullptr, nullptr);
}

void FakeStepServices::withoutView()
{
    // Installs the full set anew, so calling this and withoutDocument in turn does not add up: the
    // later call brings back what the earlier one removed.
    StepServices::Install(&shell, nullptr, &document);
}

void FakeStepServices::withoutDocument()
{
    StepServices::Install(&shell, &view, nullptr);
}
