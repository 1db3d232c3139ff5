/*
 * Holds the one shared bundle name and passes start-up on to registration.
 */
#include "StartCompendo.h"

#include "CompendoNibs.h"

namespace velora {

const QString& compendoBundle()
{
    static const QString bundle = QStringLiteral("Compendo");
    return bundle;
}

void startCompendo()
{
    registerCompendoNibs();
}

} // namespace velora
