#pragma once

class QWidget;

namespace platform {

// The least width at which a window's caption shows whole in the title bar the window manager draws:
// the caption in a bold font, beside the window's icon and its minimise, maximise and close buttons.
int captionWidth(const QWidget &window);

// Widens a window whose layout makes it narrower than its caption, so that the title bar shows the
// caption whole instead of cutting out its middle. Call once the window has its caption and layout.
void keepCaptionWhole(QWidget &window);

} // namespace platform
