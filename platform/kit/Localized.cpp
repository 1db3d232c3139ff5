/*
 * Looks keys up as UTF-8 source text in the Localizable translation context.
 */
#include "Localized.h"

#include <QCoreApplication>

namespace velora::kit {

QString localized(const QString& key)
{
    const QByteArray source = key.toUtf8();
    return QCoreApplication::translate("Localizable", source.constData());
}

} // namespace velora::kit
