/*
 * Builds the image the view paints from the working image in a fixed order: presentation filter,
 * copy into the presentation image, then bitplanes painted on top. compose rebuilds the whole
 * image and records through remember what it was built from. composeArea compares its inputs with
 * that record and redoes just a rectangle when they still match, otherwise it falls back to
 * compose. Both raise the generation. The custom filter's settings are loaded from and saved to
 * the profile through one table of keys.
 */
#include "view/DisplayComposer.h"

#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/imaging/ImageFilters.h"
#include "libs/imaging/ImageInfo.h"
#include "platform/ProfileStore.h"

#include <opencv2/core.hpp>

namespace {

const QString kFilterSection = QStringLiteral("ImageCustomFilter");

struct FilterKey
{
    const char *name;
    int CustomFilterSettings::*member;
};

// Load and Save both walk this table, so a new setting needs a field and a row here. A field
// without a row keeps its value in memory but is neither read nor written.
constexpr FilterKey kFilterKeys[] = {
    {"RedFilter", &CustomFilterSettings::red},
    {"GreenFilter", &CustomFilterSettings::green},
    {"BlueFilter", &CustomFilterSettings::blue},
    {"BrightnessFilter", &CustomFilterSettings::brightness},
    {"ContrastFilter", &CustomFilterSettings::contrast},
    {"GammaFilter", &CustomFilterSettings::gamma},
    {"AutoApply", &CustomFilterSettings::autoApply},
    {"BlackAndWhite", &CustomFilterSettings::blackAndWhite},
    {"RedActive", &CustomFilterSettings::redActive},
    {"GreenActive", &CustomFilterSettings::greenActive},
    {"BlueActive", &CustomFilterSettings::blueActive},
};

// Contrast is stored in hundredths and becomes a factor here, so 150 gives 1.5, while gamma is
// handed on in hundredths. The full rebuild passes the same conversions to ChangeColors, and the
// two must stay in step or a rebuilt area would differ from its surroundings.
imagefilters::ColorChange colorChange(const CustomFilterSettings &custom)
{
    imagefilters::ColorChange change;
    change.red = custom.red;
    change.green = custom.green;
    change.blue = custom.blue;
    change.contrast = custom.contrast / 100.0;
    change.brightness = custom.brightness;
    change.gamma = custom.gamma;
    change.redActive = custom.redActive != 0;
    change.greenActive = custom.greenActive != 0;
    change.blueActive = custom.blueActive != 0;
    return change;
}

bool sameSize(const CImageInfo &a, const CImageInfo &b)
{
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight();
}

} // namespace

void CustomFilterSettings::Load()
{
    // A fresh object supplies the defaults, so a missing entry does not fall back to whatever this
    // object held before.
    const CustomFilterSettings defaults;
    platform::ProfileStore &profile = platform::ProfileStore::instance();
    for (const FilterKey &key : kFilterKeys)
        this->*key.member = profile.readInt(kFilterSection, QLatin1String(key.name), defaults.*key.member);
}

void CustomFilterSettings::Save() const
{
    platform::ProfileStore &profile = platform::ProfileStore::instance();
    for (const FilterKey &key : kFilterKeys)
        profile.writeInt(kFilterSection, QLatin1String(key.name), this->*key.member);
}

void DisplayComposer::remember(const Inputs &in)
{
    m_valid = true;
    m_lastMode = in.mode;
    m_lastCustom = in.custom;
    m_lastWidth = in.working->GetWidth();
    m_lastHeight = in.working->GetHeight();
}

void DisplayComposer::compose(const Inputs &in, CImageInfo &display, std::unique_ptr<CImageInfo> &presentation)
{
    // The record is invalid until remember runs at the end. A rebuild that is broken off by an
    // exception therefore makes the next composeArea start from scratch.
    ++m_generation;
    m_valid = false;
    const CImageInfo &working = *in.working;

    if (in.mode == PresentationNone) {
        presentation.reset();
        // The display copy keeps its buffer while the size stays: a copy, not a new allocation, and
        // the planes painted in as it is made.
        if (sameSize(display, working) && !working.IsEmpty()) {
            display.CopyMetaData(working);
            if (in.bitplanes)
                in.bitplanes->MergeImageWithOverlay(working, display, QRect(0, 0, working.GetWidth(), working.GetHeight()));
            else
                working.mat().copyTo(display.mat());
            remember(in);
            return;
        }
        display = working;
    } else {
        if (!presentation)
            presentation = std::make_unique<CImageInfo>();
        display.CopyMetaData(working);
        if (in.mode == PresentationGrayscale) {
            // The grayscale presentation shows no planes and keeps the image id the filter gave it.
            display.BlackAndWhiteFilter(working, 1, 1, 1);
            *presentation = display;
            remember(in);
            return;
        }
        const CustomFilterSettings &c = in.custom;
        display.ChangeColors(working, c.red, c.green, c.blue, c.contrast / 100.0, c.brightness, c.gamma,
                             c.redActive, c.greenActive, c.blueActive);
        // Runs in place on the colours already changed above, so the grey is made from the
        // adjusted channels.
        if (c.blackAndWhite != 0)
            display.BlackAndWhiteFilter(display, c.redActive, c.greenActive, c.blueActive);
        *presentation = display;
        // Set after the presentation copy was taken, so this id reaches the display copy alone.
        display.SetImageID(working.GetImageID());
    }

    // The planes come last: the presentation copy above must stay free of them.
    if (in.bitplanes)
        in.bitplanes->MergeImageWithOverlay(display);
    remember(in);
}

bool DisplayComposer::canComposeArea(const Inputs &in, const CImageInfo &display,
                                     const std::unique_ptr<CImageInfo> &presentation) const
{
    const CImageInfo &working = *in.working;
    // The pixels outside the area are kept, so they must come from the same mode and size as the
    // ones about to be written.
    if (!m_valid || in.mode != m_lastMode || working.GetWidth() != m_lastWidth
        || working.GetHeight() != m_lastHeight || !sameSize(display, working))
        return false;
    if (in.mode == PresentationNone)
        return true;
    if (!presentation || !sameSize(*presentation, working))
        return false;
    // Grayscale ignores the custom values, so a change in them does not matter there. The custom
    // filter needs them equal, or old and new colours would meet at the area's edge.
    return in.mode == PresentationGrayscale || in.custom == m_lastCustom;
}

QRect DisplayComposer::composeArea(const Inputs &in, CImageInfo &display,
                                   std::unique_ptr<CImageInfo> &presentation, const QRect &area)
{
    const CImageInfo &working = *in.working;
    const QRect whole(0, 0, working.GetWidth(), working.GetHeight());
    // In a 100 x 80 image, an area at (90, 70) of 20 x 20 is cut to 10 x 10.
    const QRect part = area.normalized().intersected(whole);
    if (!canComposeArea(in, display, presentation) || part == whole) {
        compose(in, display, presentation);
        return whole;
    }
    // Raised only on this path, because compose raises it itself.
    ++m_generation;
    if (part.isEmpty())
        return part;

    // These matrices are views into the images' own pixels, so writing to target changes the
    // display copy directly.
    const cv::Rect r(part.x(), part.y(), part.width(), part.height());
    const cv::Mat source = working.mat()(r);
    cv::Mat target = display.mat()(r);
    switch (in.mode) {
    case PresentationNone:
        if (!in.bitplanes) {
            source.copyTo(target);
            return part;
        }
        in.bitplanes->MergeImageWithOverlay(working, display, part);
        return part;
    case PresentationGrayscale:
        imagefilters::grey(source, target, true, true, true);
        target.copyTo(presentation->mat()(r));
        return part;
    default: {
        const CustomFilterSettings &c = in.custom;
        imagefilters::changeColors(source, target, colorChange(c));
        if (c.blackAndWhite != 0)
            imagefilters::grey(target, target, c.redActive != 0, c.greenActive != 0, c.blueActive != 0);
        // As in compose, the presentation copy is taken before the planes are painted.
        target.copyTo(presentation->mat()(r));
        break;
    }
    }
    if (in.bitplanes)
        in.bitplanes->MergeImageWithOverlay(display, part);
    return part;
}
