#pragma once

#include <cstdlib>
#include <memory>

namespace velora::desktop {

// An xcb reply, freed as xcb asks.
template <class Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

template <class Reply>
XcbReply<Reply> owned(Reply* reply)
{
    return XcbReply<Reply>(reply, &std::free);
}

} // namespace velora::desktop
