/*
 * Exercises the shared views against their real nibs and against broken ones swapped into the
 * process-wide nib registry. A view takes its content and outlets from its nib, so the tests that
 * build nib-backed views register the nibs first. The death tests register a broken nib inside the
 * dying statement, which runs in a child process, so the swap never reaches another test. The
 * header container tests follow widgets through parents that hold them without owning them.
 */
#include "UI/AbstractGridViewHeaderContainer.h"
#include "UI/CommonViewNibs.h"
#include "UI/EmptyViewPlaceholder.h"
#include "UI/ReactiveSupplementaryView.h"
#include "UI/WarningView.h"
#include "kit/ImageView.h"
#include "kit/Layer.h"
#include "kit/Nib.h"
#include "kit/ViewFrame.h"
#include "rx/Observable.h"
#include "rx/PublishSubject.h"

#include <QApplication>
#include <gtest/gtest.h>

using namespace velora;

namespace {

// Declared as a local ahead of the first view; nothing is unregistered when it goes.
struct Nibs {
    Nibs() { registerCommonViewNibs(); }
};

} // namespace

TEST(AbstractView, TheNibContentIsTheOnlySubviewFillingItLayerBacked)
{
    Nibs nibs;
    WarningView view;
    view.resize(300, 200);
    // The view is never shown, so layout is run by hand before any geometry is read.
    kit::layoutSubtreeIfNeeded(view);
    const auto children = view.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(children.size(), 1);
    EXPECT_EQ(children[0]->geometry(), QRect(0, 0, 300, 200));
    EXPECT_NE(kit::Layer::of(*children[0]), nullptr);
}

TEST(EmptyViewPlaceholder, EachModeShowsItsPicture)
{
    Nibs nibs;
    EmptyViewPlaceholder placeholder;
    auto* imageView = placeholder.findChild<kit::ImageView*>(QStringLiteral("imageView"));
    ASSERT_NE(imageView, nullptr);
    EXPECT_FALSE(placeholder.mode());
    EXPECT_TRUE(imageView->image().isNull());
    using Mode = EmptyViewPlaceholder::Mode;
    const std::pair<Mode, const char*> cases[] = {
        {Mode::explore, "explore_empty"}, {Mode::collection, "collection_empty"}, {Mode::category, "category_empty"},
        {Mode::roll, "roll_empty"},       {Mode::profile, "profile_empty"},       {Mode::library, "library_empty"},
    };
    for (const auto& [mode, name] : cases) {
        placeholder.setMode(mode);
        EXPECT_EQ(placeholder.mode(), mode);
        EXPECT_EQ(EmptyViewPlaceholder::imageName(mode), QLatin1String(name));
        // The name above would match even if no such picture could be loaded; this checks that one
        // was.
        EXPECT_FALSE(imageView->image().isNull()) << name;
    }
}

TEST(AbstractViewDeathTest, AMissingNibOrOutletStops)
{
    // The real nibs go in first, as a view does on first use, so the broken ones replace them.
    EXPECT_DEATH(
        {
            registerCommonViewNibs();
            kit::NibRegistry::shared().registerNib(QStringLiteral("WarningView"), [](QObject*) { return QList<QObject*>{}; });
            WarningView view;
        },
        "connects no view");
    // This nib does connect the view, so loading gets past the check above and stops at the next
    // one, the missing picture outlet.
    EXPECT_DEATH(
        {
            registerCommonViewNibs();
            kit::NibRegistry::shared().registerNib(QStringLiteral("EmptyViewPlaceholder"), [](QObject* owner) {
                auto* content = new QWidget;
                qobject_cast<AbstractView*>(owner)->setOutlet(QStringLiteral("view"), content);
                return QList<QObject*>{content};
            });
            EmptyViewPlaceholder view;
        },
        "no outlet imageView");
}

TEST(ReactiveSupplementaryView, ReuseEndsThePreviousSubscriptionsAndKeepsTheValue)
{
    ReactiveSupplementaryView<int> view;
    EXPECT_FALSE(view.value);
    rx::PublishSubject<int> source;
    std::vector<int> seen;
    view.value = 7;
    // The bag ends the subscription in prepareForReuse, so 1 arrives and 2 does not, while the
    // value survives until someone replaces it.
    source.asObservable().subscribe([&](int value) { seen.push_back(value); }).disposed(view.disposeBag);
    source.onNext(1);
    view.prepareForReuse();
    source.onNext(2);
    EXPECT_EQ(seen, std::vector<int>{1});
    EXPECT_EQ(view.value, 7);
}

TEST(HeaderContainer, ContainedViewMovesFillsAndResizes)
{
    AbstractGridViewHeaderContainer first;
    AbstractGridViewHeaderContainer second;
    first.resize(400, 100);
    second.resize(500, 240);
    auto header = std::make_unique<QWidget>();
    QWidget other;

    first.setContainedView(header.get());
    EXPECT_EQ(header->parentWidget(), &first);
    EXPECT_EQ(header->geometry(), QRect(0, 0, 400, 100));

    // The same view again: nothing moves, not even a frame changed by hand.
    header->setGeometry(5, 5, 10, 10);
    first.setContainedView(header.get());
    EXPECT_EQ(header->geometry(), QRect(5, 5, 10, 10));

    // A second container takes the header away from the first.
    second.setContainedView(header.get());
    EXPECT_EQ(header->parentWidget(), &second);
    EXPECT_EQ(header->geometry(), QRect(0, 0, 500, 240));
    second.resize(600, 240);
    QApplication::sendPostedEvents();
    // A hidden widget gets its resize event only once shown, so the width is read after show() and
    // one more resize.
    second.show();
    second.resize(700, 240);
    EXPECT_EQ(header->width(), 700);

    // Another view replaces it; none empties the container.
    second.setContainedView(&other);
    EXPECT_EQ(header->parentWidget(), nullptr);
    EXPECT_EQ(other.parentWidget(), &second);
    second.setContainedView(nullptr);
    EXPECT_EQ(other.parentWidget(), nullptr);
    EXPECT_EQ(second.containedView(), nullptr);
    header->setParent(nullptr);
}

TEST(HeaderContainer, AGoingContainerLeavesItsViewAlive)
{
    // A QPointer turns null when its widget is deleted. Qt deletes the children of a dying parent,
    // so this one stays set only if the container lets go of the view first.
    QPointer<QWidget> header = new QWidget;
    {
        AbstractGridViewHeaderContainer container;
        container.setContainedView(header);
    }
    ASSERT_TRUE(header);
    EXPECT_EQ(header->parentWidget(), nullptr);
    delete header.data();
}
