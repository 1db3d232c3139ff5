#pragma once

namespace velora {

class Preferences;

// What closing the main window does now; the quit command closes it.
enum class MainWindowClose {
    Ask,  // the keep-in-tray question comes up and the window stays
    Hide, // the program goes on as its tray item
    End,  // the program ends
};

// The stored answer to "keep running in the tray?" holds while a tray host shows the item.
// Without one there is no tray to keep running in: closing ends the program, whatever was
// answered; the answer applies again once a host shows the item.
MainWindowClose mainWindowClose(const Preferences& preferences, bool trayShown);

// Whether the user's close of the main window first says that it ends the program and the Roll,
// the window staying until the user confirms: where no tray host shows the item, unless the
// stored answer already is that closing quits. The quit command says nothing: it asked to end.
bool closeIsToldFirst(const Preferences& preferences, bool trayShown);

} // namespace velora
