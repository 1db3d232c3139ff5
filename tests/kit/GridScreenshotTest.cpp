/*
 * Shows a real window on an X11 screen, scrolls a grid and the sideways strip of cards inside it,
 * and saves a picture after each stage. One object is data source and delegate for both collection
 * views and tells them apart by comparing the calling view with its strip pointer; the strip
 * itself is made while the grid asks for its first item. Scroll timing follows a test scheduler's
 * virtual clock, while input and painting go through the real event loop, so a stage delivers its
 * input first and then advances the clock.
 */
#include "GridFixture.h"
#include "Printers.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>
#include <QtGui/qguiapplication_platform.h>
#include <gtest/gtest.h>
#include <cmath>

// Xlib's macros clash with the headers above, so it comes last.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace velora;
using namespace std::chrono_literals;
using kit::IndexPath;

namespace {

// Distance from one card's left edge to the next: the item width plus the line spacing set in
// makeStrip, which must change together with it.
constexpr double cardPitch = 600 + 49.8;

Display* display()
{
    // nativeInterface gives null on a platform other than X11, so the test checks the platform
    // name before the first call.
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
}

// Notes whether Qt has seen the pointer move, so that a wheel that follows lands where it is.
struct MoveWatch : QObject {
    MoveWatch() { qApp->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        moved = moved || event->type() == QEvent::MouseMove || event->type() == QEvent::Enter;
        return false;
    }
    bool moved = false;
};

// A coloured card with its title.
class Card : public kit::CollectionViewItem {
    Q_OBJECT
protected:
    void loadView() override
    {
        auto* view = new QWidget;
        view->setAutoFillBackground(true);
        auto* title = kit::TextField::label({}, view);
        title->setTextColor(Qt::white);
        QFont font = title->font();
        font.setPixelSize(28);
        font.setBold(true);
        title->setFont(font);
        auto* layout = new QVBoxLayout(view);
        layout->setContentsMargins(28, 24, 28, 24);
        layout->addStretch();
        layout->addWidget(title);
        setTextField(title);
        setView(view);
    }
};

// A plain full-width band that the strip fills.
class Band : public kit::CollectionViewItem {
    Q_OBJECT
};

// Section 0: one band holding a sideways strip of cards. Section 1: a header over numbered tiles.
class Showcase : public kit::CollectionViewDataSource, public kit::CollectionViewDelegate {
public:
    int numberOfSections(kit::CollectionView& view) override { return &view == strip ? 1 : 2; }
    int numberOfItems(kit::CollectionView& view, int section) override
    {
        if (&view == strip)
            return 8;
        return section == 0 ? 1 : 1000;
    }
    std::shared_ptr<kit::CollectionViewItem> itemForRepresentedObjectAt(kit::CollectionView& view,
                                                                       const IndexPath& path) override
    {
        if (&view == strip) {
            auto card = view.makeItem(QStringLiteral("card"), path);
            QPalette palette = card->view()->palette();
            // The hue must stay below 360, hence the wrap: card 0 gets 200, card 6 gets 338 and
            // card 7 gets 361 % 360 = 1.
            palette.setColor(QPalette::Window, QColor::fromHsv((200 + path.item * 23) % 360, 120, 170));
            card->view()->setPalette(palette);
            card->textField()->setStringValue(QStringLiteral("Collection %1").arg(path.item + 1));
            return card;
        }
        if (path.section == 0) {
            auto band = view.makeItem(QStringLiteral("band"), path);
            // The strip is made once, in the view of the first band asked for. The guard keeps a
            // later request from making a second one and changing the pointer by which the views
            // are told apart.
            if (!strip)
                makeStrip(*band->view());
            return band;
        }
        auto tile = view.makeItem(QStringLiteral("tile"), path);
        tile->textField()->setStringValue(QString::number(path.item + 1));
        return tile;
    }
    QWidget* viewForSupplementaryElementOfKind(kit::CollectionView& view, const QString& kind,
                                               const IndexPath& path) override
    {
        auto* header = qobject_cast<QLabel*>(view.makeSupplementaryView(kind, QStringLiteral("header"), path));
        header->setText(QStringLiteral("All pictures"));
        header->setStyleSheet(QStringLiteral("font-size: 26px; font-weight: bold; padding-left: 30px;"));
        return header;
    }
    std::optional<QSizeF> sizeForItemAt(kit::CollectionView& view, kit::CollectionViewLayout&,
                                        const IndexPath& path) override
    {
        if (&view != strip && path.section == 0)
            return QSizeF(view.width(), 340);
        return std::nullopt;
    }
    std::optional<kit::EdgeInsets> insetForSectionAt(kit::CollectionView& view, kit::CollectionViewLayout&,
                                                     int section) override
    {
        if (&view != strip && section == 0)
            return kit::EdgeInsets{20, 0, 0, 0};
        return std::nullopt;
    }
    std::optional<QSizeF> referenceSizeForHeaderInSection(kit::CollectionView& view, kit::CollectionViewLayout&,
                                                          int section) override
    {
        return QSizeF(0, &view != strip && section == 1 ? 80 : 0);
    }

    void makeStrip(QWidget& band)
    {
        stripScroll = new kit::ScrollView(&band);
        stripScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* layout = new QVBoxLayout(&band);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(stripScroll);
        // Set before the data source is attached below, because the callbacks answer for cards
        // rather than tiles by comparing the view with this pointer.
        strip = new kit::CollectionView;
        stripScroll->setDocumentView(strip);
        auto flow = std::make_shared<kit::FlowLayout>();
        flow->setScrollDirection(kit::ScrollDirection::Horizontal);
        flow->setItemSize({600, 340});
        flow->setMinimumLineSpacing(49.8);
        flow->setSectionInset({0, 40, 0, 40});
        strip->setCollectionViewLayout(flow);
        strip->registerItem<Card>(QStringLiteral("card"));
        strip->setDelegate(this);
        strip->setDataSource(this);
        // Snaps to the nearest card once the user lets go.
        QObject::connect(stripScroll, &kit::ScrollView::didEndScroll, strip, [this] {
            // Card n has its centre at 40 + 300 + n * cardPitch, so the sum is solved for n and
            // rounded. With an offset of 450 and a content view 1280 px wide, the centre is 1090
            // and (1090 - 340) / 649.8 is about 1.15, which picks card 1. The clamp keeps the
            // index within the eight cards.
            const double centre = stripScroll->contentOffset().x() + stripScroll->contentView()->width() / 2.0;
            const int nearest = std::clamp(int(std::lround((centre - 40 - 300) / cardPitch)), 0, 7);
            strip->scrollToItems({{0, nearest}}, kit::CollectionView::CenteredHorizontally, true);
        });
    }

    kit::CollectionView* strip = nullptr;
    kit::ScrollView* stripScroll = nullptr;
};

class GridScreenshots : public ::testing::Test {
protected:
    // Runs due passes and animation frames up to `time`, then lets Qt paint.
    void settle(std::chrono::milliseconds time)
    {
        // The time is a point on the virtual clock, not a length: the test passes 0, 149, 150,
        // 200, 300 and 550 in turn.
        scheduler->advanceTo(time);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    QString save(QWidget& window, const QString& name)
    {
        QDir().mkpath(QStringLiteral("screenshots"));
        const QString path = QDir::current().absoluteFilePath(QStringLiteral("screenshots/") + name);
        const QRect frame = window.geometry();
        // Window id 0 means the whole screen, from which the window's rectangle is cut, so the
        // picture shows what is really displayed, including anything lying over the window.
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(),
                                                                         frame.height());
        EXPECT_TRUE(shot.save(path));
        std::printf("screenshot: %s\n", qPrintable(path));
        return path;
    }

    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
};

TEST_F(GridScreenshots, AGridUnderAStripOfCardsScrollsAndSnaps)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    kit::Window window(QRect(0, 0, 1280, 800), kit::Window::Borderless);
    auto* scrollView = new kit::ScrollView;
    auto* grid = new kit::CollectionView;
    scrollView->setDocumentView(grid);
    window.setContentView(scrollView);
    auto flow = std::make_shared<kit::FlowLayout>();
    flow->setItemSize({180, 180});
    flow->setMinimumInteritemSpacing(40);
    flow->setMinimumLineSpacing(40);
    flow->setSectionInset({40, 30, 30, 30});
    grid->setCollectionViewLayout(flow);
    grid->registerItem<test::TileItem>(QStringLiteral("tile"));
    grid->registerItem<Band>(QStringLiteral("band"));
    grid->registerSupplementaryView<QLabel>(kit::elementKindSectionHeader, QStringLiteral("header"));
    Showcase showcase;
    grid->setDelegate(&showcase);
    grid->setDataSource(&showcase);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle(0ms);
    settle(0ms);
    ASSERT_TRUE(showcase.strip);
    // At offset 0 the cards span 40 to 640 and 689.8 to 1289.8; the third starts at 1339.6, beyond
    // the 1280 px window.
    EXPECT_EQ(showcase.strip->indexPathsForVisibleItems().size(), 2u);
    save(window, QStringLiteral("grid-1-start.png"));

    // Three rows of tiles down by eleven notches of a real mouse wheel over the grid (60 px each):
    // X11 wheels have no phases, so the scroll ends after a quiet spell.
    int ends = 0;
    QObject::connect(scrollView, &kit::ScrollView::didEndScroll, [&ends] { ++ends; });
    MoveWatch watch;
    const QPoint over = grid->item({1, 7})->view()->mapToGlobal(QPoint(90, 90));
    // Two moves to different points, so that at least one changes the pointer's position even if
    // it already rests on the target; a move that goes nowhere would give Qt nothing to see.
    XTestFakeMotionEvent(display(), -1, over.x() + 5, over.y() + 5, CurrentTime);
    XTestFakeMotionEvent(display(), -1, over.x(), over.y(), CurrentTime);
    XFlush(display());
    ASSERT_TRUE(test::waitUntil([&] { return watch.moved; }));
    // A row of tiles with its spacing takes 180 + 40 = 220 px, so three rows make 660 px, the same
    // as eleven notches of 60 px. Button 5 is the wheel turning down, and a press with its release
    // is one notch.
    for (int notch = 0; notch < 11; ++notch) {
        XTestFakeButtonEvent(display(), 5, True, CurrentTime);
        XTestFakeButtonEvent(display(), 5, False, CurrentTime);
    }
    XFlush(display());
    ASSERT_TRUE(test::waitUntil([&] { return scrollView->contentOffset().y() >= 660; }));
    EXPECT_EQ(scrollView->contentOffset(), QPointF(0, 660));
    // The virtual clock still stands at 0 however long the real wait took, so none of the quiet
    // spell has passed.
    EXPECT_EQ(ends, 0);
    settle(149ms);
    EXPECT_EQ(ends, 0);
    // The quiet spell is 150 ms long: one millisecond earlier the end had not been reported.
    settle(150ms);
    EXPECT_EQ(ends, 1);
    settle(200ms);
    save(window, QStringLiteral("grid-2-three-rows.png"));

    // Back to the top by code; a sideways touchpad swipe over the strip stops between two cards,
    // and the strip snaps to the nearer one.
    scrollView->scroll({0, 0});
    settle(300ms);
    EXPECT_EQ(ends, 1);
    const auto swipe = [&](Qt::ScrollPhase phase, int dx) {
        const QPointF at(600, 150);
        QWheelEvent event(at, showcase.stripScroll->mapToGlobal(at), QPoint(dx, 0), QPoint(dx, 0), Qt::NoButton,
                          Qt::NoModifier, phase, false);
        QApplication::sendEvent(showcase.stripScroll->viewport(), &event);
    };
    swipe(Qt::ScrollBegin, -200);
    swipe(Qt::ScrollUpdate, -250);
    swipe(Qt::ScrollEnd, 0);
    // Negative deltas raise the offset, and the delta of the begin event counts as well: 200 + 250
    // = 450.
    EXPECT_EQ(showcase.stripScroll->contentOffset(), QPointF(450, 0));
    // The clock already stands at 300 ms; the other 250 ms are for the animated scroll to the
    // card.
    settle(300ms + 250ms);
    // Card 1 has its centre at 40 + 649.8 + 300 = 989.8; less half of a 1280 px content view, that
    // gives an offset of 349.8.
    const double snapped = 40 + cardPitch + 300 - showcase.stripScroll->contentView()->width() / 2.0;
    EXPECT_NEAR(showcase.stripScroll->contentOffset().x(), snapped, 1e-6);
    save(window, QStringLiteral("grid-3-snapped.png"));
}

} // namespace

#include "GridScreenshotTest.moc"
