#pragma once

#include <Qt>

#include <functional>
#include <memory>

class CCmdObject;
class QWidget;

// Dragging routine steps: from the command palette into the step list, and within the list. The drag
// itself runs through one runner, the system's drag and drop unless a test installs its own. New steps
// of the palette wait in a holder while they are offered, so whoever takes one owns it and a step that
// nobody took is deleted.
namespace stepdrag {

using Runner = std::function<Qt::DropAction(CCmdObject *step, QWidget *source)>;

// Drags the step from source; the action the drop took, Qt::IgnoreAction when nothing took it.
Qt::DropAction Run(CCmdObject *step, QWidget *source);
// An empty runner restores the system's drag.
void SetRunner(Runner runner);

// Holds a new step while it is offered; the pointer stays valid until it is taken or discarded.
CCmdObject *Hold(std::unique_ptr<CCmdObject> step);
// Hands over a held step; null when the step is not held (a step of the list, or one already taken).
std::unique_ptr<CCmdObject> Take(CCmdObject *step);
// Deletes the step when it is still held.
void Discard(CCmdObject *step);

} // namespace stepdrag
