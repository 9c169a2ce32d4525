#pragma once

class CMeasurementColorAndStyleSettings;

// The settings the image view reads: from the application's properties container when the program
// runs, else as stored (the view then works on its own, as in tests).
namespace viewsettings {

// 0 Direct2D drawing, any other value GDI ("RenderingSettings" "RenderingMode").
int renderingMode();
// 0 the right button opens the context menu, otherwise it toggles live video.
int rightMouseButtonAction();
// The thickness of the bitplane paint tool of a tool state (pen, line, eraser), else 1.
int paintToolSize(int tool);
// How measurements and the region of interest are drawn.
const CMeasurementColorAndStyleSettings &measurementStyle();

} // namespace viewsettings
