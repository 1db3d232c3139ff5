/*
 * Reads a stored exception's text by rethrowing it, as an exception_ptr gives no direct access.
 */
#include "Error.h"

namespace velora {

QString describe(const std::exception_ptr& error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace velora
