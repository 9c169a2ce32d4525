/*
 * Starts the running binary again as a child and, in that child, turns the first argument into a
 * call of a registered function. Registration objects fill a name-to-function map; start() puts
 * the role's name behind a fixed prefix, which runIfChild() strips off before it looks the name
 * up.
 */
#include "ChildProcess.h"

#include <QCoreApplication>
#include <QMap>

#include <cstdio>
#include <cstring>

namespace childprocess {
namespace {

constexpr char kOption[] = "--child=";

QMap<QString, Role> &roles()
{
    // Built on first use, so registrations in other source files can run in any order during
    // static initialisation.
    static QMap<QString, Role> registered;
    return registered;
}

} // namespace

Registration::Registration(const char *name, Role role)
{
    roles().insert(QString::fromLatin1(name), role);
}

int runIfChild(int argc, char **argv)
{
    if (argc < 2 || std::strncmp(argv[1], kOption, sizeof(kOption) - 1) != 0)
        return -1;
    const QString name = QString::fromLocal8Bit(argv[1] + sizeof(kOption) - 1);
    // An unknown name gives a null pointer here, not an entry.
    const Role role = roles().value(name);
    if (!role) {
        std::fprintf(stderr, "no child role %s\n", qPrintable(name));
        return 2;
    }
    QStringList arguments;
    for (int i = 2; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return role(arguments);
}

std::unique_ptr<QProcess> start(const QString &role, const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start(QCoreApplication::applicationFilePath(), QStringList{QString::fromLatin1(kOption) + role} + arguments);
    return process;
}

} // namespace childprocess
