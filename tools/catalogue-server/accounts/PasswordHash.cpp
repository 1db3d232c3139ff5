/*
 * Makes and checks password hashes kept as one line of text. Hashing draws a salt and derives a
 * key; checking parses the text, derives again with the salt and count found in it, and compares
 * the keys. The form test is that same parse, so a text that passes it is one a password can be
 * checked against.
 */
#include "PasswordHash.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>
#include <optional>

namespace velora::catalogue {

namespace {

const QString kScheme = QStringLiteral("pbkdf2-sha256");
// About 20 ms a sign-in on the machine this was measured on: dear for a guesser, cheap for a
// person.
constexpr int kIterations = 10000;
// Beyond this a hash would hold a hashing thread for seconds on every sign-in.
constexpr int kMostIterations = 1000000;
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
constexpr auto kBase64 = QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals;

// The password goes in as UTF-8 bytes. Another encoding, digest or key length here would make
// hashes kept before stop matching.
QByteArray derive(const QString& password, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations,
                                              kKeyBytes);
}

struct Parsed {
    int iterations;
    QByteArray salt;
    QByteArray key;
};

std::optional<Parsed> parse(const QString& hash)
{
    const QStringList parts = hash.split(QLatin1Char('$'));
    // The leading $ makes split give an empty first part, so the five are: empty, scheme, i=N,
    // salt, key. Base64 has no $ that could add a sixth.
    if (parts.size() != 5 || !parts[0].isEmpty() || parts[1] != kScheme || !parts[2].startsWith(QLatin1String("i=")))
        return std::nullopt;
    bool ok = false;
    const int iterations = parts[2].mid(2).toInt(&ok);
    const auto salt = QByteArray::fromBase64Encoding(parts[3].toLatin1(), kBase64 | QByteArray::AbortOnBase64DecodingErrors);
    const auto key = QByteArray::fromBase64Encoding(parts[4].toLatin1(), kBase64 | QByteArray::AbortOnBase64DecodingErrors);
    // A count out of range is refused here, before any derivation is paid for. The salt may have
    // any length but zero; the key must have the length derive gives.
    if (!ok || iterations < 1 || iterations > kMostIterations || !salt || salt.decoded.isEmpty() || !key ||
        key.decoded.size() != kKeyBytes)
        return std::nullopt;
    return Parsed{iterations, salt.decoded, key.decoded};
}

bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace

QString hashPassword(const QString& password)
{
    // The bytes start out unset; generate fills every one before the salt is used.
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    return QStringLiteral("$%1$i=%2$%3$%4")
        .arg(kScheme)
        .arg(kIterations)
        .arg(QString::fromLatin1(salt.toBase64(kBase64)),
             QString::fromLatin1(derive(password, salt, kIterations).toBase64(kBase64)));
}

bool passwordMatches(const QString& hash, const QString& password)
{
    const auto parsed = parse(hash);
    return parsed && sameBytes(derive(password, parsed->salt, parsed->iterations), parsed->key);
}

bool isPasswordHash(const QString& hash)
{
    return parse(hash).has_value();
}

} // namespace velora::catalogue
