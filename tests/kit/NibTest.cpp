/*
 * Checks how nibs, which here are factory functions registered under a name and a bundle, are
 * found and turned into views, controllers and windows. The small widget classes exist for their
 * meta-objects: the class name and the Bundle class info steer the lookup. A factory returns its
 * top-level objects and may also fill in the owner it is given. Registration has to come before
 * the lookup that needs it.
 */
#include "kit/NibLoading.h"
#include "kit/ViewController.h"
#include "kit/WindowController.h"
#include "kit/Window.h"

#include <QLabel>
#include "Printers.h"

#include <gtest/gtest.h>

namespace velora::nibtest {

// Q_OBJECT gives each of these classes a meta-object of its own; without it the class name seen at
// run time would be that of the base. The namespace is part of that name, which gives the name
// tests something to strip.
class HeaderView : public QWidget {
    Q_OBJECT
public:
    QLabel* title = nullptr;
};

class FancyHeaderView : public HeaderView {
    Q_OBJECT
};

class MissingView : public QWidget {
    Q_OBJECT
};

class EmptyView : public QWidget {
    Q_OBJECT
};

class GridItem : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("Bundle", "Compendo")
};

class AppGridItem : public GridItem {
    Q_OBJECT
};

class ChipItem : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("Bundle", "Compendo")
};

// Its nib fills its outlets.
class PanelController : public kit::ViewController {
    Q_OBJECT
public:
    using kit::ViewController::ViewController;
    // Stays null until the nib's factory has run with this controller as its owner.
    QLabel* caption = nullptr;
};

} // namespace velora::nibtest

using namespace velora;
using namespace velora::kit;
using namespace velora::nibtest;

TEST(NibNames, AreTheClassNameWithoutNamespaces)
{
    EXPECT_EQ(unqualifiedClassName(HeaderView::staticMetaObject), "HeaderView");
    EXPECT_EQ(reuseIdentifier<GridItem>(), "GridItem");
    EXPECT_EQ(unqualifiedClassName(QWidget::staticMetaObject), "QWidget");
    EXPECT_EQ(bundleOf(GridItem::staticMetaObject), "Compendo");
    // Qt's own class info lookup also searches base classes and would find "Compendo" here, so the
    // bundle has to be read from the class itself.
    EXPECT_EQ(bundleOf(AppGridItem::staticMetaObject), mainBundle()) << "the bundle is not inherited";
}

TEST(InstantiateFromNib, TakesTheFirstTopLevelObjectOfTheClass)
{
    // A QPointer turns null when its object is deleted, which makes the clean-up of the label
    // visible below.
    QPointer<QObject> stray;
    NibRegistry::shared().registerNib("HeaderView", [&](QObject*) {
        auto* other = new QLabel("not a header");
        stray = other;
        auto* header = new FancyHeaderView;
        header->title = new QLabel("Favorites", header);
        // The label is passed over as the wrong class, the fancy header is the first match and is
        // taken, and the plain header after it is left over.
        return QList<QObject*>{other, header, new HeaderView};
    });
    // The caller owns the returned view, hence the unique_ptr.
    std::unique_ptr<HeaderView> header(instantiateFromNib<HeaderView>());
    ASSERT_NE(qobject_cast<FancyHeaderView*>(header.get()), nullptr) << "a subclass counts";
    EXPECT_EQ(header->title->text(), "Favorites");
    EXPECT_TRUE(stray.isNull()) << "objects nobody took are deleted";
}

TEST(InstantiateFromNib, FallsBackToAZeroSizeInstance)
{
    std::unique_ptr<MissingView> view(instantiateFromNib<MissingView>());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->size(), QSize(0, 0));

    // A nib without an object of the class is no better than none.
    NibRegistry::shared().registerNib("EmptyView", [](QObject*) { return QList<QObject*>{new QLabel}; });
    // The factory yields only a QLabel, which is not an EmptyView, so the result is the same
    // zero-size fallback as with no nib.
    std::unique_ptr<EmptyView> empty(instantiateFromNib<EmptyView>());
    EXPECT_EQ(empty->size(), QSize(0, 0));
}

// The registry lives as long as the process, so each case uses classes of its own.
TEST(ItemNib, IsLookedUpInTheClassBundle)
{
    // Without a bundle argument the nib goes into the main bundle, while GridItem names "Compendo"
    // as its own.
    NibRegistry::shared().registerNib("GridItem", [](QObject*) { return QList<QObject*>{new GridItem}; });
    EXPECT_FALSE(nib<GridItem>().has_value()) << "the main bundle's nib is not the class bundle's";
    NibRegistry::shared().registerNib("ChipItem", [](QObject*) { return QList<QObject*>{new ChipItem}; }, "Compendo");
    const auto found = nib<ChipItem>();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->name(), "ChipItem");
    EXPECT_EQ(found->bundle(), "Compendo");
    const auto objects = found->instantiate();
    ASSERT_EQ(objects.size(), 1);
    // The objects made by instantiate() belong to the caller.
    delete objects.front();
}

TEST(ViewControllerNib, FillsTheOwnersOutlets)
{
    // The factory sets both the outlet and the view on its owner, so the controller is complete
    // once its view has been asked for.
    NibRegistry::shared().registerNib("PanelController", [](QObject* owner) {
        auto* controller = qobject_cast<PanelController*>(owner);
        auto* view = new QWidget;
        controller->caption = new QLabel("Hello", view);
        controller->setView(view);
        return QList<QObject*>{view};
    });
    PanelController byClassName;
    // The view is asked for before the outlet is read, because that request is what loads the nib.
    QWidget* view = byClassName.view();
    ASSERT_NE(byClassName.caption, nullptr);
    EXPECT_EQ(byClassName.caption->parentWidget(), view);

    PanelController byName("PanelController");
    byName.view();
    EXPECT_EQ(byName.caption->text(), "Hello");
    ViewController plain;
    EXPECT_NE(plain.view(), nullptr) << "no nib named after the class: a plain view";
}

TEST(ViewControllerNibDeathTest, AMissingNamedNibIsFatal)
{
    // The statement runs in a child process, so its abort does not end the test run. The text is
    // matched against what that process writes to stderr.
    EXPECT_DEATH(
        {
            ViewController controller("NoSuchNib");
            controller.view();
        },
        "Could not load the nib named NoSuchNib");
}

TEST(Storyboard, ScenesAreMadeByIdentifier)
{
    auto& registry = NibRegistry::shared();
    registry.registerScene("Main", "Main", [] { return std::make_shared<WindowController>(new Window); });
    // Both controllers are kept alive until they are compared; otherwise the second could reuse
    // the address of the first.
    const auto first = registry.instantiateController("Main", "Main");
    const auto second = registry.instantiateController("Main", "Main");
    ASSERT_NE(std::dynamic_pointer_cast<WindowController>(first), nullptr);
    EXPECT_NE(first, second) << "each instantiation makes a new controller";
    // A wrong identifier or a wrong bundle gives a null pointer, unlike a missing named view nib,
    // which is fatal.
    EXPECT_EQ(registry.instantiateController("Main", "Other"), nullptr);
    EXPECT_EQ(registry.instantiateController("Main", "Main", "Compendo"), nullptr);
}

TEST(WindowControllerNib, AMissingNibLeavesNoWindow)
{
    WindowController controller(QStringLiteral("PreferencesWindowMissing"));
    EXPECT_EQ(controller.window(), nullptr);
    // With no window there is nothing to show, and the call simply has to return.
    controller.showWindow();

    NibRegistry::shared().registerNib("AboutWindow", [](QObject* owner) {
        auto* window = new Window(QRect(0, 0, 50, 50));
        static_cast<WindowController*>(owner)->setWindow(window);
        return QList<QObject*>{window};
    });
    WindowController about(QStringLiteral("AboutWindow"));
    EXPECT_NE(about.window(), nullptr);
}

#include "NibTest.moc"
