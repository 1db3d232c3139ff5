/*
 * Builds the confirmation's model, which ignores the id it is given.
 */
#include "DeleteCollectionViewModel.h"

namespace velora {

DeleteCollectionViewModel::DeleteCollectionViewModel(const QString&) {}

} // namespace velora
