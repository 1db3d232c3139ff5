/*
 * Runs the grid cells from model to pixels: setting a model on a cell starts a request to a
 * fixture server, and the test waits until the picture appears in the cell's image view. The
 * fixture makes the start-up calls and owns the server, while the death test stays outside it to
 * see a cell made without them. Pictures arrive in real time, but the state inputs of the image
 * and Roll cells are stepped by a virtual clock that moves only when advanced.
 */
#include "Compendo/CircularGridComponent.h"
#include "Compendo/EditableGridComponent.h"
#include "Compendo/EditableImageGridComponent.h"
#include "Compendo/RectangularGridComponent.h"
#include "Compendo/RectangularImageGridComponent.h"
#include "Compendo/RollGridComponent.h"
#include "Compendo/StartCompendo.h"
#include "PictureServer.h"
#include "Rivulo/StartRivulo.h"
#include "kit/CollectionView.h"
#include "kit/Layer.h"
#include "rx/Schedulers.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace velora;
using namespace std::chrono_literals;
using Behaviour = test::FixtureServer::Behaviour;

namespace {

// Renders the icon at its first available size. An item with no picture gives a null image, which
// the tests poll as the sign that nothing has loaded yet.
QImage shown(const kit::CollectionViewItem& item)
{
    const QIcon icon = item.imageView()->image();
    return icon.isNull() ? QImage() : icon.pixmap(icon.availableSizes().value(0)).toImage();
}

class Cells : public ::testing::Test {
protected:
    Cells()
    {
        // Both calls come before any cell loads its view; without them loading stops the process,
        // as the death test below shows.
        startRivulo();
        startCompendo();
    }

    template<class Cell>
    std::shared_ptr<Cell> cell(QSize size = {200, 160})
    {
        auto made = std::make_shared<Cell>();
        // Sized before a model is set, because the picture is fetched to fit the image view.
        made->view()->resize(size);
        return made;
    }

    test::PictureServer pictures;
};

} // namespace

// The DeathTest suffix makes googletest run this suite ahead of the ordinary ones, so no fixture
// has made the start-up calls in this process yet.
TEST(CellsDeathTest, ACellStopsWithoutTheStartUpCall)
{
    EXPECT_DEATH(std::make_shared<RectangularGridComponent>()->view(), "RectangularGridComponent");
}

TEST_F(Cells, ACellLoadsItsPictureAtTheImageViewsSizeAndShowsTheTitle)
{
    auto item = cell<RectangularGridComponent>();
    item->setValue(pictures.model(QStringLiteral("Sea <i>views</i>"), pictures.serve(QStringLiteral("sea"), Qt::darkCyan)));
    // Markup in a title is shown as typed, not interpreted.
    EXPECT_EQ(item->textField()->stringValue(), QStringLiteral("Sea <i>views</i>"));
    ASSERT_TRUE(test::waitUntil([&] { return !shown(*item).isNull(); }));
    EXPECT_EQ(shown(*item).size(), item->imageView()->size());
    EXPECT_EQ(shown(*item).pixelColor(10, 10), QColor(Qt::darkCyan));
}

TEST_F(Cells, AReusedCellShowsNoLatePicture)
{
    auto item = cell<RectangularGridComponent>();
    item->setValue(pictures.model(QStringLiteral("Held"), pictures.serve(QStringLiteral("held"), Qt::red, Behaviour::hold)));
    // Reuse must wait until the request has reached the server; cancelled any earlier, there might
    // be no connection to abandon and the last wait would fail.
    ASSERT_TRUE(test::waitUntil([&] { return pictures.server.pending() == 1; }));

    item->prepareForReuse();
    item->setValue(pictures.model(QStringLiteral("Next"), pictures.serve(QStringLiteral("next"), Qt::blue)));
    ASSERT_TRUE(test::waitUntil([&] { return !shown(*item).isNull(); }));
    // Released only after the blue picture is up, so a red one arriving late would overwrite it
    // and be noticed.
    pictures.server.release();
    // The held load was cancelled: its connection was given up, and its picture never shows.
    ASSERT_TRUE(test::waitUntil([&] { return pictures.server.abandoned() == 1; }));
    EXPECT_EQ(shown(*item).pixelColor(10, 10), QColor(Qt::blue));
    EXPECT_EQ(item->textField()->stringValue(), QStringLiteral("Next"));
}

TEST_F(Cells, AModelWithoutAPictureShowsItsTitleAlone)
{
    auto item = cell<RectangularGridComponent>();
    item->setValue(pictures.model(QStringLiteral("Sea"), pictures.serve(QStringLiteral("sea"), Qt::darkCyan)));
    ASSERT_TRUE(test::waitUntil([&] { return !shown(*item).isNull(); }));
    // Set straight over a loaded picture, without prepareForReuse, so setValue itself has to clear
    // the old one. The request count stays at 1.
    item->setValue(ComponentModel(QStringLiteral("Nothing"), std::nullopt, std::nullopt, pictures.manager));
    EXPECT_TRUE(shown(*item).isNull());
    EXPECT_EQ(item->textField()->stringValue(), QStringLiteral("Nothing"));
    EXPECT_EQ(pictures.server.requests().size(), 1);
}

TEST_F(Cells, TheCircularCellClipsItsPicture)
{
    auto item = cell<CircularGridComponent>();
    item->setValue(pictures.model(QStringLiteral("Ann"), pictures.serve(QStringLiteral("ann"), Qt::darkGreen)));
    ASSERT_TRUE(test::waitUntil([&] { return !shown(*item).isNull(); }));
    const QImage picture = shown(*item);
    // The cell is 200 by 160, so equal sides mean the picture was made square before its corners
    // were cut.
    EXPECT_EQ(picture.width(), picture.height());
    EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() / 2), QColor(Qt::darkGreen));
}

TEST_F(Cells, EachCellComesFromItsNibWithItsOutlets)
{
    const auto editable = cell<EditableGridComponent>();
    ASSERT_NE(editable->deleteButton(), nullptr);
    EXPECT_NE(editable->textField(), nullptr);

    const auto editableImage = cell<EditableImageGridComponent>();
    ASSERT_NE(editableImage->addButton(), nullptr);
    ASSERT_NE(editableImage->deleteButton(), nullptr);
    EXPECT_NE(kit::Layer::of(*editableImage->addButton()), nullptr);
    EXPECT_EQ(editableImage->textField(), nullptr);

    // Registered by the nib of its class, as the grid screens register their item class.
    kit::CollectionView collection;
    collection.registerItemNib(*kit::nib<RectangularImageGridComponent>(), QStringLiteral("cell"));
    const auto made = collection.makeItem<RectangularImageGridComponent>(QStringLiteral("cell"), {0, 0});
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made->queueButton(), nullptr);
    ASSERT_NE(made->favoriteButton(), nullptr);
    ASSERT_NE(made->shareButton(), nullptr);

    auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    // QIcon has no equality operator, so the buttons are compared by the pixels they draw at one
    // fixed size.
    const auto image = [](const kit::Button& button) { return button.image().pixmap(14, 14).toImage(); };
    const QImage notInRoll = image(*made->queueButton());
    const QImage notFavourite = image(*made->favoriteButton());
    made->inRoll().onNext(true);
    made->isFavorite().onNext(true);
    // Changes delivered through the scheduler take effect only when it advances, so the images are
    // read after this step.
    scheduler->advanceBy(1ms);
    EXPECT_NE(image(*made->queueButton()), notInRoll);
    EXPECT_NE(image(*made->favoriteButton()), notFavourite);
    made->inRoll().onNext(false);
    made->isFavorite().onNext(false);
    scheduler->advanceBy(1ms);
    EXPECT_EQ(image(*made->queueButton()), notInRoll);
    EXPECT_EQ(image(*made->favoriteButton()), notFavourite);
}

TEST_F(Cells, TheRollCellFollowsItsInputs)
{
    auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    auto item = cell<RollGridComponent>(QSize(240, 180));
    EXPECT_EQ(kit::reuseIdentifier<RollGridComponent>(), QStringLiteral("RollGridComponent"));
    auto* number = item->view()->findChild<QLabel*>(QStringLiteral("position"));
    auto* spinner = item->view()->findChild<ActivityIndicator*>(QStringLiteral("spinner"));
    ASSERT_NE(number, nullptr);
    ASSERT_NE(spinner, nullptr);

    struct Case {
        std::optional<int> position;
        QString text;   // empty: no number shown
    };
    // The order matters: hiding follows a shown number and showing follows a hidden one, so a
    // label that never changes back fails. Zero counts as a position, while -1 is treated like
    // none.
    const Case positions[] = {{3, "3"}, {std::nullopt, ""}, {0, "0"}, {-1, ""}, {12, "12"}};
    for (const Case& c : positions) {
        SCOPED_TRACE(c.text.toStdString());
        item->position().onNext(c.position);
        scheduler->advanceBy(1ms);
        // The cell's view is never on screen, so isVisible() would be false throughout; isHidden()
        // reports the label's own flag.
        EXPECT_EQ(number->isHidden(), c.text.isEmpty());
        if (!c.text.isEmpty()) {
            EXPECT_EQ(number->text(), c.text);
        }
    }

    item->state().onNext(RollGridComponent::State::loading);
    scheduler->advanceBy(1ms);
    EXPECT_TRUE(spinner->isAnimating());
    item->state().onNext(RollGridComponent::State::normal);
    scheduler->advanceBy(1ms);
    EXPECT_FALSE(spinner->isAnimating());

    const QImage plain = item->favoriteButton()->image().pixmap(14, 14).toImage();
    item->isFavorite().onNext(true);
    scheduler->advanceBy(1ms);
    EXPECT_NE(item->favoriteButton()->image().pixmap(14, 14).toImage(), plain);

    item->setShareAvailable(false);
    EXPECT_TRUE(item->shareButton()->isHidden());
    item->setShareAvailable(true);
    EXPECT_FALSE(item->shareButton()->isHidden());

    const int titledPicture = item->imageView()->height();
    item->setShowsTitle(false);
    EXPECT_TRUE(item->textField()->isHidden());
    EXPECT_GT(item->imageView()->height(), titledPicture);

    // Bindings added to the cell's bag end when it is reused.
    int clicks = 0;
    item->deleteButton()->tap().subscribe([&](const rx::Unit&) { ++clicks; }).disposed(item->disposeBag());
    item->deleteButton()->performClick();
    item->prepareForReuse();
    // This click comes after reuse and must not be counted, which leaves the total at 1.
    item->deleteButton()->performClick();
    EXPECT_EQ(clicks, 1);
}
