#pragma once

#include <QString>

// The system's description of an error number (errno), as shown after a failed file operation.
QString GetFormatedErrorMessage(int errorCode);
