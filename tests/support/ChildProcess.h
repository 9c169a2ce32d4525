#pragma once

#include <QProcess>
#include <QStringList>

#include <memory>

// A test that needs other processes (several program instances on one database, say) starts its own
// test binary again as a child in a named role. The role is a function registered at static
// initialisation in the test's source file; main() runs it, instead of the tests, in a process started
// with "--child=NAME", and the function's result is the process's exit code.
namespace childprocess {

using Role = int (*)(const QStringList &arguments);

// Registers a role under its name, e.g. `const childprocess::Registration writer("writer", &runWriter);`.
struct Registration
{
    Registration(const char *name, Role role);
};

// In a child: runs the role named on the command line and gives its exit code. -1 when this process
// was not started as a child.
int runIfChild(int argc, char **argv);

// Starts this test binary as a child in the role, with the arguments (started, not yet finished).
std::unique_ptr<QProcess> start(const QString &role, const QStringList &arguments);

} // namespace childprocess
