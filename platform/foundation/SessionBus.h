#pragma once

#include <QDBusConnection>

namespace velora {

// The session bus when the environment names one, else a connection that is not connected:
// without an address the bus library would try to autolaunch a daemon, which can block.
// Everything that talks to the session bus gets it from here.
QDBusConnection sessionBus();

} // namespace velora
