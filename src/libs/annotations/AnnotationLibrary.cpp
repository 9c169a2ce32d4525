/*
 * Keeps the drawing mode in one process-wide flag, initially on.
 */
#include "libs/annotations/AnnotationLibrary.h"

namespace {

bool g_directShowDrawing = true;

} // namespace

bool IsDirectShowDrawingMode()
{
    return g_directShowDrawing;
}

void SetDirectShowDrawingMode(bool on)
{
    g_directShowDrawing = on;
}
