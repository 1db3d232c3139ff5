/*
 * Runs a whole main window on the real router, with fake repository data and virtual time, so that
 * a test can click through the catalogue and look at what it shows. The services are built and
 * registered first, then the window fixture on top of them, and the window is shown and settled
 * before the test body starts. From there a test pushes data through the repository fake, calls
 * settle() so that virtual time and posted Qt events run, and reads the top screen or checks its
 * cells.
 */
#pragma once

#include "MainWindowFixture.h"

#include "Compendo/StartCompendo.h"
#include "Fotrel/Fotrel.h"
#include "Rivulo/StartRivulo.h"
#include "Service/ServiceInjectable.h"
#include "navigation/MainViewController.h"
#include "navigation/NavigationController/ReactiveNavigationController.h"
#include "kit/CollectionView.h"
#include "kit/CollectionViewItem.h"
#include "kit/CollectionViewLayout.h"
#include "kit/ImageView.h"
#include "kit/TextField.h"
#include "rx/TestScheduler.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace velora::test {

// Answers every picture at once.
class InstantFotrel final : public Fotrel {
public:
    rx::Observable<QImage> run(const ImageRequestPtr&) const override
    {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        return rx::Observable<QImage>::just(image);
    }
};

// The container the catalogue screens reach, registered before the router builds its first one.
struct RegisteredServices {
    RegisteredServices()
    {
        // A local static is initialised once per process, so the two start calls run once however
        // many windows the tests build.
        static const bool started = [] {
            startRivulo();
            startCompendo();
            return true;
        }();
        (void)started;
        // Set before the container is registered, so whoever looks it up finds the picture fake
        // already there.
        container.fotrelFake = std::make_shared<InstantFotrel>();
        ServiceInjectable::registerContainer(&container);
    }
    // The destructor body runs before the members go, so the registered pointer is cleared while
    // the container still exists. In CatalogueWindow this base is destroyed after
    // MainWindowFixture.
    ~RegisteredServices() { ServiceInjectable::registerContainer(nullptr); }
    // The registered address is that of this object's own member; destroying a copy would clear it
    // while the first object still needs it.
    RegisteredServices(const RegisteredServices&) = delete;
    RegisteredServices& operator=(const RegisteredServices&) = delete;

    // The order of these members matters: the scope takes the scheduler, and the container is
    // built after both and destroyed before them.
    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
    FakeContainer container;
};

// The main window over the real router and navigation, its screens fed by the container's fakes.
struct CatalogueWindow : RegisteredServices, MainWindowFixture {
    // Bases are built in the order they are listed, so the container is ready and registered when
    // MainWindowFixture receives it.
    CatalogueWindow() : MainWindowFixture(false, container)
    {
        // The router comes from the second base, so only the body can hand it to the container,
        // and it does so before the window shows.
        container.routerReal = router;
        controller->showWindow();
        settle();
    }
    void settle()
    {
        using namespace std::chrono_literals;
        // One virtual second lets running timers end, then the posted events are delivered, and
        // the last millisecond runs what those events scheduled.
        scheduler->advanceBy(1s);
        QCoreApplication::sendPostedEvents();
        scheduler->advanceBy(1ms);
    }
    std::shared_ptr<kit::ViewController> top() const
    {
        return controller->mainViewController()->navigationController()->topViewController();
    }
    void back()
    {
        // Presses the real button, found by its object name, so it works whatever title the button
        // has at the time.
        QTest::mouseClick(window().findChild<QAbstractButton*>("backButton"), Qt::LeftButton);
        settle();
    }
    FakeRepository& repository() { return *container.repositoryFake; }
};

inline Image picture(const QString& id)
{
    return Image(id, {}, Image::Palette{QStringLiteral("#204060"), QStringLiteral("#c0d0e0")});
}

inline PreviewSegment segment(const QString& id, SegmentType type)
{
    // The id "nature" gives the words "NATURE" and the picture id "nature-thumb", so segments with
    // different ids differ in both.
    return PreviewSegment(id, id.toUpper(), std::nullopt, type, std::nullopt, picture(id + "-thumb"));
}

// The part of `view` that its ancestors up to the window let show, in its own coordinates.
inline QRect shownPart(const QWidget& view)
{
    QRect shown = view.rect();
    // Each ancestor's rectangle is moved into the view's coordinates and cut with what is left. A
    // tall view lying at y = -30 in a parent 100 high keeps its rows 30 to 129.
    for (const QWidget* each = &view; !each->isWindow() && each->parentWidget(); each = each->parentWidget())
        shown &= each->parentWidget()->rect().translated(-view.mapTo(each->parentWidget(), QPoint()));
    return shown;
}

// Every item that the layout of a shown collection view puts where it shows is there, shown at its
// frame, with its picture and its title.
inline void expectEveryShownCellComplete(QWidget& screen, const char* stage)
{
    SCOPED_TRACE(stage);
    int collections = 0;
    auto all = screen.findChildren<kit::CollectionView*>();
    // findChildren looks only below the screen, so a screen that is itself a collection view has
    // to be added.
    if (auto* itself = qobject_cast<kit::CollectionView*>(&screen))
        all.prepend(itself);
    for (auto* collection : all) {
        if (!collection->isVisible() || !collection->collectionViewLayout())
            continue;
        const QRect shown = shownPart(*collection);
        if (shown.isEmpty())
            continue;
        // Counts the collections that show a part of themselves. Without the check on it at the
        // end, a blank screen would pass because no cell was ever looked at.
        ++collections;
        for (const auto& attributes : collection->collectionViewLayout()->layoutAttributesForElements(shown)) {
            if (attributes.isHidden || !attributes.frame.intersects(shown))
                continue;
            const QString where = QStringLiteral("%1 (%2, %3)")
                                      .arg(collection->objectName())
                                      .arg(attributes.indexPath.section)
                                      .arg(attributes.indexPath.item);
            SCOPED_TRACE(where.toStdString());
            QWidget* view = nullptr;
            // Stays null for a supplementary view, which therefore gets only the visibility and
            // frame checks.
            std::shared_ptr<kit::CollectionViewItem> item;
            if (attributes.category == kit::LayoutAttributes::Category::Item) {
                item = collection->item(attributes.indexPath);
                view = item ? item->view() : nullptr;
            } else {
                view = collection->supplementaryView(attributes.representedElementKind, attributes.indexPath);
            }
            // A failed assertion leaves this function only: the remaining cells are skipped and
            // the calling test goes on.
            ASSERT_NE(view, nullptr) << "no view where the layout puts one";
            EXPECT_TRUE(view->isVisible());
            EXPECT_EQ(view->geometry(), attributes.frame.toRect());
            if (!item)
                continue;
            if (item->imageView()) {
                EXPECT_FALSE(item->imageView()->image().isNull()) << "no picture";
            }
            if (item->textField()) {
                EXPECT_FALSE(item->textField()->stringValue().isEmpty()) << "no title";
                // Whole, not cut to the width of a title the cell showed before.
                EXPECT_GE(item->textField()->width(), std::min(item->textField()->sizeHint().width(), view->width()))
                    << "title cut";
            }
        }
    }
    EXPECT_GT(collections, 0) << "nothing shows";
}

} // namespace velora::test
