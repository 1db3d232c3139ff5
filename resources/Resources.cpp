#include "resources/Resources.h"

#include <QtGlobal>

// Outside any namespace, as the resource initialiser's name is global.
static void initialiseResources()
{
    Q_INIT_RESOURCE(velora_resources);
}

namespace velora::resources {

void load()
{
    static const bool loaded = (initialiseResources(), true);
    (void)loaded;
}

} // namespace velora::resources
