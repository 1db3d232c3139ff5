/*
 * Gives each reason a player command can fail a fixed English text, which the constructor hands to
 * the base error while the case itself is kept for callers to tell failures apart.
 */
#include "player/QueueWorkerError.h"

namespace velora {

namespace {
const char* describe(QueueWorkerError::Case value)
{
    // There is no default, so a compiler can warn when a new case lacks its text; the empty string
    // is left for values outside the enumeration.
    switch (value) {
    case QueueWorkerError::Case::deallocated: return "The player is gone";
    case QueueWorkerError::Case::subscriptionDisposed: return "The command was cancelled";
    case QueueWorkerError::Case::collectionNotFound: return "Collection not found";
    case QueueWorkerError::Case::collectionIsEmpty: return "Collection is empty";
    case QueueWorkerError::Case::imageNotFound: return "Image not found";
    case QueueWorkerError::Case::wallpaperAlreadyExists: return "Wallpaper already exists";
    case QueueWorkerError::Case::queueIsEmpty: return "The Roll is empty";
    case QueueWorkerError::Case::displayNotFound: return "Display not found";
    case QueueWorkerError::Case::consistencyLost: return "Consistency lost";
    case QueueWorkerError::Case::tryManuallyUpdateForcedValue: return "The rotate mode is forced";
    }
    return "";
}
} // namespace

QueueWorkerError::QueueWorkerError(Case value) : Error(describe(value)), case_(value) {}

} // namespace velora
