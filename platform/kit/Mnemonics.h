#pragma once

class QWidget;

namespace velora::kit {

// Gives each entry of a menu bar or a menu, and of the menus under it, a mnemonic (Alt and the
// underlined letter), as KDE's programs do by themselves: the first letter of a word not taken by
// an earlier entry of the same menu, else any such letter. Entries with a mnemonic keep it. The
// kit's titles are plain text, so call it again after changing titles.
void assignMnemonics(QWidget& menuOrBar);

} // namespace velora::kit
