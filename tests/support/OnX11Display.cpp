#include <QtGlobal>

// A test program made for an X display runs there when started by hand too, as under ctest:
// before main, where the offscreen default would otherwise be chosen.
namespace {
const bool onX11Display = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}();
} // namespace
