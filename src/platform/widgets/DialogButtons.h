#pragma once

class QBoxLayout;
class QDialog;
class QDialogButtonBox;

namespace platform {

// Adds OK and Cancel buttons at the end of `layout`, which accept and reject `dialog`; returns them.
QDialogButtonBox *addOkCancel(QDialog *dialog, QBoxLayout *layout);

} // namespace platform
