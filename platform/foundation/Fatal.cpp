/*
 * Ends the process without running destructors or exit handlers, once the message is flushed.
 */
#include "Fatal.h"

#include <cstdio>
#include <cstdlib>

namespace velora {

void fatal(const QString& message)
{
    std::fprintf(stderr, "Fatal error: %s\n", message.toUtf8().constData());
    std::fflush(stderr);
    std::abort();
}

} // namespace velora
