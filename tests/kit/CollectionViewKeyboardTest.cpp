#include "GridFixture.h"
#include "Printers.h"
#include "kit/Button.h"
#include "rx/TestScheduler.h"
#include "support/TabWalk.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace velora;
using namespace std::chrono_literals;
using kit::IndexPath;

namespace {

// Between two buttons, a scroll view over a grid of three sections of selectable tiles, five a
// row, with a header each: rows of 180-px tiles every 220 px; the third section starts below
// the clip.
class CollectionKeyboard : public ::testing::Test {
protected:
    CollectionKeyboard()
    {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        before = new kit::Button(kit::Button::Type::Momentary, QStringLiteral("Before"), content);
        before->setObjectName(QStringLiteral("before"));
        column->addWidget(before);
        scrollView = new kit::ScrollView(content);
        scrollView->setObjectName(QStringLiteral("scroll"));
        collectionView = new kit::CollectionView;
        collectionView->setObjectName(QStringLiteral("grid"));
        scrollView->setDocumentView(collectionView);
        column->addWidget(scrollView, 1);
        after = new kit::Button(kit::Button::Type::Momentary, QStringLiteral("After"), content);
        after->setObjectName(QStringLiteral("after"));
        column->addWidget(after);
        auto layout = std::make_shared<kit::FlowLayout>();
        layout->setItemSize({180, 180});
        layout->setMinimumInteritemSpacing(40);
        layout->setMinimumLineSpacing(40);
        layout->setSectionInset({40, 30, 30, 30});
        layout->setHeaderReferenceSize({100, 30});
        collectionView->setCollectionViewLayout(layout);
        collectionView->registerItem<test::TileItem>(QStringLiteral("tile"));
        collectionView->registerSupplementaryView<test::HeaderLabel>(kit::elementKindSectionHeader, QStringLiteral("header"));
        collectionView->setSelectable(true);
        collectionView->setDelegate(&delegate);
        collectionView->setDataSource(&source);
        window.setContentView(content);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        scheduler->advanceBy(0ms);
    }

    QWidget* tile(const IndexPath& path) const
    {
        const auto item = collectionView->item(path);
        return item ? item->view() : nullptr;
    }
    QWidget* focus() const { return QApplication::focusWidget(); }
    // Where the focus is, for a failure's message.
    std::string at() const
    {
        const QWidget* now = focus();
        const auto* label = now ? now->findChild<kit::TextField*>() : nullptr;
        return now ? QStringLiteral("%1 \"%2\" at %3,%4")
                         .arg(now->objectName(), label ? label->stringValue() : QString())
                         .arg(now->geometry().x())
                         .arg(now->geometry().y())
                         .toStdString()
                   : "nothing";
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(focus(), key, modifiers); }

    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
    kit::Window window{QRect(0, 0, 1200, 900)};
    test::RecordingDataSource source{{10, 5, 7}};
    test::RecordingDelegate delegate;
    kit::Button* before = nullptr;
    kit::Button* after = nullptr;
    kit::ScrollView* scrollView = nullptr;
    kit::CollectionView* collectionView = nullptr;
};

TEST_F(CollectionKeyboard, TabEntersEachSectionOnceArrowsMoveWithinAndTabLeaves)
{
    before->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Tab);
    ASSERT_EQ(focus(), tile({0, 0})) << at();
    press(Qt::Key_Right);
    EXPECT_EQ(focus(), tile({0, 1})) << at();
    press(Qt::Key_Down);
    EXPECT_EQ(focus(), tile({0, 6})) << at();
    press(Qt::Key_Down);   // on into the next section
    EXPECT_EQ(focus(), tile({1, 1})) << at();
    press(Qt::Key_Left);
    EXPECT_EQ(focus(), tile({1, 0})) << at();
    press(Qt::Key_Left);   // the first of its section: the key goes no further
    EXPECT_EQ(focus(), tile({1, 0})) << at();

    // One stop per section, the item the keyboard was last at; then out of the grid.
    press(Qt::Key_Tab);
    EXPECT_EQ(focus(), tile({2, 0})) << at();
    press(Qt::Key_Tab);
    EXPECT_EQ(focus(), after) << at();
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focus(), tile({2, 0})) << at();
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focus(), tile({1, 0})) << at();
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focus(), tile({0, 6})) << at();
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focus(), before) << at();
}

TEST_F(CollectionKeyboard, TheWalkThroughTheWindowComesBackAndNamesEachTile)
{
    before->setFocus(Qt::TabFocusReason);
    const test::TabWalk walk = test::walkTab(window);
    ASSERT_TRUE(walk.closed) << walk.trap.toStdString();
    // Before, the first tile of each section, the third scrolled in as Tab came to it, After.
    QStringList said;
    for (const test::FocusStop& stop : walk.stops)
        said << stop.toString();
    EXPECT_EQ(said, (QStringList{"Button \"Before\" (before)", "Button \"1\" ()", "Button \"1\" ()",
                                 "Button \"1\" ()", "Button \"After\" (after)"}));
    EXPECT_TRUE(walk.unnamed().isEmpty()) << walk.unnamed().join(QLatin1Char('\n')).toStdString();
}

TEST_F(CollectionKeyboard, SpaceAndReturnSelectTheItemAsAClickDoes)
{
    tile({0, 0})->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Right);
    press(Qt::Key_Return);
    press(Qt::Key_Right);
    press(Qt::Key_Space);
    EXPECT_EQ(delegate.selected, (std::vector<std::set<IndexPath>>{{{0, 1}}, {{0, 2}}}));
    EXPECT_EQ(collectionView->selectionIndexPaths(), (std::set<IndexPath>{{0, 2}}));
}

TEST_F(CollectionKeyboard, AnArrowToAnItemOutOfViewScrollsItIn)
{
    tile({0, 0})->setFocus(Qt::TabFocusReason);
    for (int row = 0; row < 4; ++row)
        press(Qt::Key_Down);
    QWidget* now = focus();
    ASSERT_EQ(now, tile({2, 5}));
    const QRect shown = scrollView->contentView()->rect();
    EXPECT_TRUE(shown.contains(QRect(now->mapTo(scrollView->contentView(), QPoint()), now->size())))
        << "tile at " << now->mapTo(scrollView->contentView(), QPoint()).y();
}

} // namespace

namespace {

TEST_F(CollectionKeyboard, AFocusedTileScrolledAwayHandsTheKeyboardOnToAShownControl)
{
    tile({0, 0})->setFocus(Qt::TabFocusReason);
    scrollView->scroll({0, 700});
    ASSERT_EQ(tile({0, 0}), nullptr);
    QWidget* now = focus();
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(now->isVisible()) << at();
}

} // namespace

namespace {

// A section's title with a control beside it, as the Roll's header has its Pause and Next.
class HeaderWithButton : public QLabel {
public:
    HeaderWithButton()
    {
        auto* play = new kit::Button(kit::Button::Type::Momentary, QStringLiteral("Play"), this);
        play->setObjectName(QStringLiteral("play"));
        play->setGeometry(0, 0, 80, 30);
    }
};

// However far the items have scrolled a header away, Tab comes to its control every round (the
// header made again and scrolled into view), both ways.
TEST(CollectionKeyboardHeaders, AHeadersControlStaysInTheTabOrderWhenTheItemsScrollItAway)
{
    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
    test::Grid grid({4, 30}, {1000, 500});
    grid.layout->setHeaderReferenceSize({100, 30});
    grid.collectionView->registerSupplementaryView<HeaderWithButton>(kit::elementKindSectionHeader, QStringLiteral("header"));
    grid.collectionView->setSelectable(true);
    grid.window.show();
    grid.window.activateWindow();
    QApplication::setActiveWindow(&grid.window);
    scheduler->advanceBy(0ms);
    const auto item = [&](const IndexPath& path) { return grid.collectionView->item(path)->view(); };
    item({1, 0})->setFocus(Qt::TabFocusReason);
    for (int row = 0; row < 5; ++row)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    ASSERT_EQ(grid.collectionView->supplementaryView(kit::elementKindSectionHeader, {0, 0}), nullptr)
        << "the first header is still in view";
    // The stops: the first header's Play, an item of the first section, the second header's Play,
    // the item the keyboard started at.
    // Items scrolled away are made again: the start is known by what it says.
    const QString start = test::focusStopOf(QApplication::focusWidget()).toString();
    for (const bool forward : {true, false, true}) {
        SCOPED_TRACE(forward ? "Tab" : "Shift+Tab");
        QStringList heard;
        for (int press = 0; press < 4; ++press) {
            QTest::keyClick(QApplication::focusWidget(), forward ? Qt::Key_Tab : Qt::Key_Backtab,
                            forward ? Qt::NoModifier : Qt::ShiftModifier);
            QWidget* focus = QApplication::focusWidget();
            const QWidget* first = grid.collectionView->supplementaryView(kit::elementKindSectionHeader, {0, 0});
            heard << (focus && first && first->isAncestorOf(focus) ? QStringLiteral("first header's ") + focus->objectName()
                                                                   : test::focusStopOf(focus).toString());
        }
        EXPECT_EQ(heard.last(), start) << heard.join(", ").toStdString();
        EXPECT_TRUE(heard.contains(QStringLiteral("first header's play"))) << heard.join(", ").toStdString();
    }
}

} // namespace
