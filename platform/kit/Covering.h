#pragma once

class QWidget;

namespace velora::kit {

// Makes `overlay` a cover: while it shows, the views of its parent that lie under it are out of
// the keyboard's reach (disabled), as they are out of the mouse's; once it hides they come back.
// A screen's introduction laid over its list is one: Tab must not stop on buttons nobody sees.
// A cover owns only what it changed: a view the screen disables or enables beneath it keeps the
// screen's choice once the cover goes, and a view under two covers comes back with the last.
void makeCovering(QWidget& overlay);

} // namespace velora::kit
