/*
 * Makes xcb Qt's platform when QT_QPA_PLATFORM is unset or empty.
 */
#include "DisplayPlatform.h"

#include <QByteArray>

namespace velora {

void preferX11Platform()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("xcb"));
}

} // namespace velora
