/*
 * Checks how the picture views place, load and replace their images, from the model pushed into a
 * view to the pixels it ends up showing. The placement test needs no server and reads the geometry
 * of the inner picture. The loading tests take their models from PictureServer and poll with
 * waitUntil, because the replies arrive asynchronously.
 */
#include "Compendo/ComponentImageView.h"
#include "Compendo/ParallaxImageBackgroundView.h"
#include "PictureServer.h"
#include "Rivulo/ReactiveSinks.h"
#include "kit/ImageView.h"
#include "kit/Layer.h"
#include "support/TestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace velora;

namespace {

// An empty view gives a null QImage, so callers can poll with isNull() until a picture arrives.
QImage shown(const kit::ImageView& view)
{
    const QIcon icon = view.image();
    return icon.isNull() ? QImage() : icon.pixmap(icon.availableSizes().value(0)).toImage();
}

} // namespace

TEST(ParallaxImageBackgroundView, TheBoxRisesByTheScrollPositionTimesItsOverhang)
{
    ParallaxImageBackgroundView view;
    view.resize(400, 200);
    view.show();
    auto* picture = view.findChild<kit::ImageView*>(QStringLiteral("picture"));
    ASSERT_NE(picture, nullptr);
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double position;
        int y;
    };
    // The box is 260 high: 60 of it does not fit.
    const Case cases[] = {
        {0, 0}, {0.5, -30}, {0.25, -15}, {1, -60}, {std::nan(""), 0}, {inf, -60}, {-inf, 0}, {2, -60}, {-0.5, 0},
    };
    // The offset is the position times the overhang, upwards: 0.25 * (260 - 200) = 15, so y is
    // -15. Positions outside 0 to 1 count as the nearer end, infinities included, and NaN counts
    // as 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        view.setScrollPosition(c.position);
        EXPECT_EQ(picture->geometry(), QRect(0, c.y, 400, 260));
    }
    view.setScrollPosition(0.5);
    // The box is 1.3 times the view's height, so 300 gives 390 with an overhang of 90, and half of
    // that is 45.
    view.resize(400, 300);
    EXPECT_EQ(picture->geometry(), QRect(0, -45, 400, 390)) << "a resize keeps the position";
}

TEST(ParallaxImageBackgroundView, ShowsTheModelsPictureInAspectFillOfTheBoxAndHides)
{
    test::PictureServer pictures;
    ParallaxImageBackgroundView view;
    view.resize(400, 200);
    view.componentModel().onNext(pictures.model(QStringLiteral("Sea"), pictures.serve(QStringLiteral("sea"), Qt::darkBlue)));
    auto* picture = view.findChild<kit::ImageView*>(QStringLiteral("picture"));
    ASSERT_TRUE(test::waitUntil([&] { return !shown(*picture).isNull(); }));
    // The 800x600 picture has to cover 400x260: the width needs a scale of 0.5 and the height
    // about 0.43. The larger one wins, giving 400x300, and the surplus height is cropped.
    EXPECT_EQ(shown(*picture).size(), QSize(400, 260));

    reactive::isHidden(kit::Layer::backing(view)).onNext(true);
    EXPECT_TRUE(test::waitUntil([&] { return view.isHidden(); }));
}

TEST(ComponentImageView, EachModelReplacesTheLoadOfThePrevious)
{
    test::PictureServer pictures;
    ComponentImageView view;
    view.resize(120, 90);
    view.componentModel().onNext(
        pictures.model(QStringLiteral("Held"), pictures.serve(QStringLiteral("held"), Qt::red, test::FixtureServer::Behaviour::hold)));
    // The first request must have reached the server before the second model comes, or there would
    // be no running load to replace.
    ASSERT_TRUE(test::waitUntil([&] { return pictures.server.pending() == 1; }));
    view.componentModel().onNext(pictures.model(QStringLiteral("Next"), pictures.serve(QStringLiteral("next"), Qt::green)));
    ASSERT_TRUE(test::waitUntil([&] { return !shown(view).isNull(); }));
    // The red reply is let go after green is on screen, so the checks below also show that a late
    // reply doesn't overwrite the newer picture.
    pictures.server.release();
    ASSERT_TRUE(test::waitUntil([&] { return pictures.server.abandoned() == 1; }));
    EXPECT_EQ(shown(view).size(), QSize(120, 90));
    EXPECT_EQ(shown(view).pixelColor(5, 5), QColor(Qt::green));
}
