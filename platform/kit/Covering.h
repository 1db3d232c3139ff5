#pragma once

class QWidget;

namespace velora::kit {

// Makes `overlay` a cover: while it shows, the views of its parent that lie under it are out of
// the keyboard's reach (disabled), as they are out of the mouse's; once it hides they come back.
// A screen's introduction laid over its list is one: Tab must not stop on buttons nobody sees.
void makeCovering(QWidget& overlay);

} // namespace velora::kit
