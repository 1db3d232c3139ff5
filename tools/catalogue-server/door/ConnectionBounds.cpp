#include "ConnectionBounds.h"

#include <algorithm>

#include <sys/resource.h>

namespace velora::catalogue {

int ConnectionBounds::connectionLimit()
{
    rlimit descriptors{};
    const rlim_t open = getrlimit(RLIMIT_NOFILE, &descriptors) == 0 ? descriptors.rlim_cur : 1024;
    // Some stay for the listening socket, picture files, the log and the libraries.
    constexpr rlim_t kept = 64;
    return int(std::clamp<rlim_t>(open > kept ? open - kept : 1, 1, 256));
}

} // namespace velora::catalogue
