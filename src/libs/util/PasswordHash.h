#pragma once

#include <QString>

// A password as it is stored (the administrator password, the case database's user passwords): a salted
// PBKDF2-HMAC-SHA256 hash in one line of text,
//   pbkdf2-sha256$<iterations>$<salt, base64>$<derived key, base64>
// The password itself can never be read back from it. A stored text without that prefix is an older
// installation's password in the clear.
namespace passwordhash {

// The prefix that names the scheme.
QString schemePrefix();

// The PBKDF2 iterations of a new hash: 200,000. Only a test program can make it less, by defining
// the symbol lumaxis_test_password_hash_iterations (tests/support does, and the tests check that the
// program does not); a stored hash is checked with the count it names, whatever this gives.
int iterations();

// A new hash of password with a fresh random salt; an empty password gives an empty text (no password).
QString hash(const QString &password);

// Whether stored is a hash of this scheme (well-formed or not), as opposed to text in the clear.
bool isHashed(const QString &stored);

// Whether typed is the password stored: letter case counts. A hash compares in constant time; a text in
// the clear compares exactly. A damaged hash matches nothing.
bool matches(const QString &stored, const QString &typed);

// The raw PBKDF2-HMAC-SHA256 derivation (RFC 8018), for tests against the published vectors.
QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations, int keyLength);

} // namespace passwordhash
