#include "RollServices.h"

#include "foundation/Fatal.h"

#include <optional>

namespace velora {

namespace {

std::optional<RollServices>& stored()
{
    static std::optional<RollServices> services;
    return services;
}

} // namespace

const RollServices& RollServices::defaults()
{
    if (!stored())
        fatal(QStringLiteral("The Roll screen's services are not set"));
    return *stored();
}

void RollServices::setDefaults(RollServices services)
{
    stored() = std::move(services);
}

} // namespace velora
