/*
 * Turns a password into one line of text and later checks a typed password against it. hash()
 * draws a salt, derives a key and joins scheme, count, salt and key with '$'; matches() splits
 * such a text, repeats the derivation with the salt and count found there and compares the keys.
 * Text without the scheme prefix is compared directly as UTF-8 bytes.
 */
#include "libs/util/PasswordHash.h"

#include <QCryptographicHash>
#include <QList>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

// Defined by the test programs alone (tests/support), so that their many logons do not each cost a
// full hash; weak, so that a program without it (the product) links with its address null.
extern "C" {
extern const int lumaxis_test_password_hash_iterations __attribute__((weak));
}

namespace passwordhash {
namespace {

constexpr int kIterations = 200000;
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
// A stored count above this is refused, so a tampered file cannot make a check run for minutes.
constexpr int kMaxIterations = 5000000;

// Differences are gathered over the whole length instead of returning at the first one, so the
// time taken does not tell how many leading bytes agree; only unequal lengths return early.
bool equalInConstantTime(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

QByteArray fromBase64(const QString &text, bool *ok)
{
    // Without the abort option Qt skips illegal characters, and a damaged field would decode to
    // other bytes instead of failing.
    const auto result = QByteArray::fromBase64Encoding(text.toLatin1(),
                                                       QByteArray::AbortOnBase64DecodingErrors);
    *ok = bool(result) && !result.decoded.isEmpty();
    return result.decoded;
}

} // namespace

QString schemePrefix()
{
    return QStringLiteral("pbkdf2-sha256$");
}

QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations, int keyLength)
{
    QByteArray derived;
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    // Blocks count from 1 and each adds 32 bytes: a 32-byte key takes one pass, a 40-byte key two,
    // with the surplus 24 bytes cut off at the end.
    for (quint32 block = 1; derived.size() < keyLength; ++block) {
        QByteArray blockIndex(4, '\0');
        // The index goes in as four bytes, highest first: block 1 is 00 00 00 01.
        blockIndex[0] = char(block >> 24);
        blockIndex[1] = char(block >> 16);
        blockIndex[2] = char(block >> 8);
        blockIndex[3] = char(block);
        mac.reset();
        mac.addData(salt);
        mac.addData(blockIndex);
        QByteArray u = mac.result();
        QByteArray t = u;
        // Starts at 1 because the result above is already the first iteration; reset() clears the
        // data but keeps the password as key.
        for (int i = 1; i < iterations; ++i) {
            mac.reset();
            mac.addData(u);
            u = mac.result();
            for (qsizetype j = 0; j < t.size(); ++j)
                t[j] = char(t[j] ^ u[j]);
        }
        derived += t;
    }
    return derived.left(keyLength);
}

int iterations()
{
    // The address is tested before the value is read, since an undefined weak symbol has a null
    // address.
    return &lumaxis_test_password_hash_iterations ? lumaxis_test_password_hash_iterations : kIterations;
}

QString hash(const QString &password)
{
    if (password.isEmpty())
        return {};
    QByteArray salt(kSaltBytes, '\0');
    // fillRange counts 32-bit words, 16 / 4 = 4 here, so kSaltBytes must stay a multiple of 4.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), kSaltBytes / 4);
    const int count = iterations();
    const QByteArray key = pbkdf2Sha256(password.toUtf8(), salt, count, kKeyBytes);
    return schemePrefix() + QString::number(count) + QLatin1Char('$')
         + QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') + QString::fromLatin1(key.toBase64());
}

bool isHashed(const QString &stored)
{
    return stored.startsWith(schemePrefix());
}

bool matches(const QString &stored, const QString &typed)
{
    if (!isHashed(stored))
        return equalInConstantTime(stored.toUtf8(), typed.toUtf8());

    const QList<QStringView> fields = QStringView(stored).mid(schemePrefix().size()).split(QLatin1Char('$'));
    if (fields.size() != 3)
        return false;
    bool ok = false;
    const int iterations = fields[0].toInt(&ok);
    if (!ok || iterations < 1 || iterations > kMaxIterations)
        return false;
    bool saltOk = false;
    bool keyOk = false;
    const QByteArray salt = fromBase64(fields[1].toString(), &saltOk);
    const QByteArray key = fromBase64(fields[2].toString(), &keyOk);
    // Refused before the costly derivation: the key derived below has exactly kKeyBytes bytes.
    if (!saltOk || !keyOk || key.size() != kKeyBytes)
        return false;
    return equalInConstantTime(pbkdf2Sha256(typed.toUtf8(), salt, iterations, kKeyBytes), key);
}

} // namespace passwordhash
