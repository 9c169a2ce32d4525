#pragma once

// The annotation library's drawing mode: true while the views draw the smoothed way (their
// Direct2D rendering mode); burning annotations in then renders them over what the view shows.
bool IsDirectShowDrawingMode();
void SetDirectShowDrawingMode(bool on);
