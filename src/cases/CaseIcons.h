#pragma once

#include <QIcon>

// The 16 x 16 pictures of the case panes, drawn rather than loaded so they stay sharp and need no
// files: the database, a department, a project folder, a case, and a locked case.
namespace caseicons {

enum Kind { Database = 0, Department = 1, Folder = 2, Case = 3, LockedCase = 4 };

QIcon Icon(Kind kind);

} // namespace caseicons
