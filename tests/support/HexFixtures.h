#pragma once

#include <QByteArray>
#include <QString>

// Bytes written down as hex text, as the golden records under tests/data are.
namespace testenv {

// Byte pairs in any grouping, in order; "text" stands for its ASCII bytes; HEX{N} repeats HEX N times;
// # starts a comment to the end of the line (outside a quoted text). Anything else throws
// std::runtime_error, so a mistyped fixture fails its test instead of reading as other bytes.
QByteArray parseHex(const QString &text);

// The bytes of a hex file under tests/data; throws std::runtime_error when it cannot be read.
QByteArray hexFixture(const QString &relativePath);

} // namespace testenv
