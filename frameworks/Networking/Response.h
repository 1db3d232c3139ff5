#pragma once

#include "foundation/HttpResponse.h"

namespace velora {

// The catalogue's answer to one request: the HTTP answer, which `map` decodes.
using Response = HttpResponse;

} // namespace velora
