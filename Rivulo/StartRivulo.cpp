#include "StartRivulo.h"

#include "Rivulo/TooltipViewController.h"

namespace velora {

const QString& rivuloBundle()
{
    static const QString bundle = QStringLiteral("com.oxlune.Velora.Rivulo");
    return bundle;
}

void startRivulo()
{
    registerTooltipNib();
}

} // namespace velora
