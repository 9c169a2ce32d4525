#pragma once

#include <QByteArray>
#include <QString>

// Whole files as bytes, for tests that set up or look at the files the program reads and writes.
namespace testenv {

// The file's bytes; empty when it cannot be read.
QByteArray readBytes(const QString &path);

// Makes the file hold exactly `bytes`, creating its folder. A file that cannot be written fails the
// running test and gives false.
bool writeBytes(const QString &path, const QByteArray &bytes);

} // namespace testenv
