#pragma once

namespace velora::resources {

// Makes the resources reachable under ":/"; safe to call any number of times.
void load();

} // namespace velora::resources
