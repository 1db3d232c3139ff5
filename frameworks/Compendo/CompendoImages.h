#pragma once

#include <QIcon>

namespace velora {

// The heart of the favourite buttons: filled while the picture is a favourite.
QIcon favoriteImage(bool favorite);

} // namespace velora
