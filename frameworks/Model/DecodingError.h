#pragma once

#include "foundation/Error.h"

namespace velora {

// A catalogue or settings document that does not have the expected shape. The message names
// the JSON path of the first offending value, e.g. "segments[2].thumbnail.urls: ...".
class DecodingError : public Error {
public:
    using Error::Error;
};

} // namespace velora
