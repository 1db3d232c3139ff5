/*
 * Lets tests reach the Roll's screen through the main window, as a user does, and not by building
 * it alone. A test makes a RollTab, calls open(), pushes player states into roll and calls
 * settle() before it looks.
 */
#pragma once

#include "RollFixture.h"
#include "navigation/MainWindowFixture.h"

#include "Compendo/StartCompendo.h"
#include "Rivulo/StartRivulo.h"
#include "kit/CollectionView.h"
#include "kit/LayoutAttributes.h"
#include "navigation/MainViewController.h"
#include "navigation/NavigationController/ReactiveNavigationController.h"
#include "screens/roll/RollCollectionViewHeader.h"
#include "screens/roll/RollViewController.h"
#include "UI/ReactiveCollectionView.h"

#include <QTest>
#include <gtest/gtest.h>

namespace velora::test {

// The real main window, its Roll tab built by the program's controller factory over the Roll
// fixture's doubles; virtual time.
struct RollTab {
    RollTab()
    {
        static const bool started = (startRivulo(), startCompendo(), true);
        (void)started;
        // The services get the window's router, so the screen and the window hear the same routes.
        auto services = roll.services();
        services.router = window.router;
        RollServices::setDefaults(services);
        window.controller->showWindow();
        window.window().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window.window()));
        settle();
    }
    // The defaults are shared by all RollTabs: the newest sets them and the first one destroyed
    // clears them. Open one tab's screen before making another.
    ~RollTab() { RollServices::setDefaults(RollServices{}); }
    RollTab(const RollTab&) = delete;
    RollTab& operator=(const RollTab&) = delete;

    // Two rounds, because handling Qt's events can schedule new work and the other way round. Each
    // call moves the virtual clock on by 2 s.
    void settle()
    {
        using namespace std::chrono_literals;
        roll.scheduler->advanceBy(1s);
        QCoreApplication::processEvents();
        roll.scheduler->advanceBy(1s);
        QCoreApplication::processEvents();
    }
    // Clicks the Roll's tab, as a user does.
    void open()
    {
        QTest::mouseClick(window.tabs().buttons()[1], Qt::LeftButton);
        settle();
    }
    // Null while another screen is on top; header() and settingsButton() rely on the Roll being
    // open.
    RollViewController* screen() const
    {
        return dynamic_cast<RollViewController*>(
            window.controller->mainViewController()->navigationController()->topViewController().get());
    }
    RollCollectionViewHeader* header() const
    {
        return dynamic_cast<RollCollectionViewHeader*>(
            screen()->collectionView()->supplementaryView(kit::elementKindSectionHeader, {0, 0}));
    }
    // The settings button, in the list's coordinates, where the panel hangs from.
    QRect settingsButton() const
    {
        QWidget* container = header()->settingsButtonContainer();
        return QRect(container->mapTo(screen()->collectionView(), QPoint()), container->size());
    }

    // Declared first so that it outlives the window, whose Roll screen uses its services.
    RollFixture roll;
    MainWindowFixture window;
};

} // namespace velora::test
