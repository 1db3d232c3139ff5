/*
 * Builds a picture-cache error from its code, using the code's own name as the message and keeping
 * the code for comparison.
 */
#include "CachoryError.h"

namespace velora {

namespace {
const char* messageFor(CachoryError::Code code)
{
    switch (code) {
    case CachoryError::Code::invalidCachesFolder: return "invalidCachesFolder";
    case CachoryError::Code::invalidImageId: return "invalidImageId";
    }
    return "";
}
} // namespace

CachoryError::CachoryError(Code code) : Error(messageFor(code)), code_(code) {}

} // namespace velora
