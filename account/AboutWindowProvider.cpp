#include "AboutWindowProvider.h"

#include "AboutWindowController.h"

namespace velora {

std::unique_ptr<kit::WindowController> AboutWindowProvider::makeWindowController()
{
    return std::make_unique<AboutWindowController>();
}

} // namespace velora
