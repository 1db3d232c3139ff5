#pragma once

namespace velora {

// Stand-in: builds no screen yet; the navigation issue brings the screens' controllers.
class ControllerFactory {
};

} // namespace velora
