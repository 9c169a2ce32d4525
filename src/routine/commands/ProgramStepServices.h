#pragma once

class IStepDocument;
class IStepShell;
class IStepView;

// The program's own step services: the main frame, the active image view and the active measurement
// document, reached through the program-wide accessors at each call. Null where the program has none.
namespace programservices {

IStepShell *Shell();
IStepView *View();
IStepDocument *Document();

} // namespace programservices
