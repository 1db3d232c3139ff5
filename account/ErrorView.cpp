/*
 * Passes its own static meta-object to the AbstractView base on construction.
 */
#include "ErrorView.h"

namespace velora {

ErrorView::ErrorView(QWidget* parent) : AbstractView(staticMetaObject, parent) {}

} // namespace velora
