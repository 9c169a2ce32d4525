#pragma once

#include <QString>

// A new universally unique identifier in its usual text form: 36 lower-case characters, no braces
// ("1b4e28ba-2fa1-11d2-883f-0016d3cca427"). Routines and images are identified by such texts.
QString CreateUUID();
