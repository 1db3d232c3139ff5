/*
 * Turns bytes drawn from the system into unpadded text, so 32 bytes give 43 characters, with no
 * trailing "=".
 */
#include "RandomSecret.h"

#include <QRandomGenerator>

namespace velora::catalogue {

QString randomSecret(int bytes)
{
    QByteArray secret(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(secret.begin(), secret.end());
    return QString::fromLatin1(secret.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace velora::catalogue
