#include "RollViewModelContentHeaderImp.h"

#include "kit/Localized.h"

namespace velora {

ComponentModel rollTitleComponent(const QString& key, const RollServices& services)
{
    return ComponentModel(kit::localized(key), std::nullopt, QString(), QColor(Qt::white), std::nullopt, services.fotrel);
}

} // namespace velora
