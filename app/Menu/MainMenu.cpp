/*
 * Builds the application menu and puts it in a window's menu bar. makeMainMenu adds the entries in
 * display order, stores in the controller's outlets the ones it may need later, and wakes the
 * controller last. installMainMenu is a separate step, so the menu can be built before there is a
 * window.
 */
#include "MainMenu.h"

#include "MainMenuController.h"

#include "Providers/ProvidersController.h"
#include "kit/Menu.h"
#include "kit/Mnemonics.h"
#include "kit/MenuItem.h"
#include "kit/Window.h"

#include <QLayout>
#include <QMenu>
#include <QMenuBar>

namespace velora {

kit::Menu* makeMainMenu(MainMenuController& controller, ProvidersController& providers, QObject* application,
                        QObject* parent)
{
    auto* menu = new kit::Menu(QStringLiteral("Velora"));
    menu->setParent(parent);
    // No target: these travel the responder route to the main window's controller.
    controller.showProfileMenuItem = menu->addItem(QObject::tr("Profile"), "showProfile");
    controller.showTutorialMenuItem = menu->addItem(QObject::tr("Tutorial"), "showTutorial");
    controller.showFeedbackMenuItem = menu->addItem(QObject::tr("Send Feedback…"), "showFeedbackDialog");
    controller.rateUsMenuItem = menu->addItem(QObject::tr("Rate Velora"), "rateUs");
    controller.separatorMenuItem = kit::MenuItem::separator();
    menu->addItem(controller.separatorMenuItem);
    controller.checkForUpdatesMenuItem = menu->addItem(QObject::tr("Check for Updates…"), "checkForUpdates");
    controller.checkForUpdatesMenuItem->setTarget(&providers);
    menu->addItem(QObject::tr("About Velora"), "showAboutWindow")->setTarget(&providers);
    menu->addItem(QObject::tr("Preferences…"), "showPreferencesWindow")->setTarget(&providers);
    menu->addItem(kit::MenuItem::separator());
    menu->addItem(QObject::tr("Quit Velora"), "userTerminate", QStringLiteral("q"))->setTarget(application);
    // The object name is the action's name, such as "showProfile", so it stays the same when the
    // title is translated.
    for (kit::MenuItem* item : menu->items())
        item->setObjectName(QString::fromLatin1(item->action()));
    // Must follow the additions above: the controller subscribes through its outlets and
    // dereferences rateUsMenuItem at once.
    controller.awakeFromNib();
    return menu;
}

void installMainMenu(kit::Window& window, kit::Menu& menu)
{
    // Direct children only, so a menu bar nested deeper in the content is not taken for the
    // window's own. A bar found here is reused and the menu added to it.
    auto* bar = window.findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
    if (!bar) {
        bar = new QMenuBar(&window);
        window.layout()->setMenuBar(bar);
    }
    bar->addMenu(menu.qMenu());
    // Alt+V opens the menu and each entry has its letter; F10 opens the bar (the kit's window).
    kit::assignMnemonics(*bar);
}

} // namespace velora
