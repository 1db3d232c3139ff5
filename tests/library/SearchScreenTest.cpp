#include "Compendo/RectangularGridComponent.h"
#include "Compendo/StartCompendo.h"
#include "LibraryFixture.h"
#include "UI/CommonViewNibs.h"
#include "kit/TextField.h"
#include "kit/Window.h"
#include "screens/library/SearchIntroViewController.h"
#include "screens/library/SearchViewController.h"

#include <gtest/gtest.h>

using namespace velora;
using namespace std::chrono_literals;

namespace {

// A search screen whose answers the test gives.
struct Screen : test::LibraryFixture {
    Screen()
    {
        registerCommonViewNibs();
        startCompendo();
        window.setContentViewController(controller);
        window.show();
        scheduler->advanceBy(1ms);
    }
    void answer(const QByteArray& body)
    {
        answers.onNext(body);
        scheduler->advanceBy(1ms);
    }
    QWidget* overlay() { return controller->introViewController().view(); }
    QString overlayText() { return controller->introViewController().descriptionTitleLabel()->stringValue(); }

    rx::PublishSubject<QByteArray> answers;
    std::shared_ptr<SearchViewModel> model = std::make_shared<SearchViewModel>(
        QStringLiteral("sunset"), services(), [this](const Velora&) {
            return answers.asObservable().take(1).map([](const QByteArray& body) {
                Response response;
                response.statusCode = 200;
                response.body = body;
                if (body.isEmpty())
                    throw std::runtime_error("refused");
                return response;
            });
        });
    std::shared_ptr<SearchViewController> controller = std::make_shared<SearchViewController>(model);
    kit::Window window{QRect(0, 0, 1000, 700), kit::Window::Borderless};
};

} // namespace

TEST(SearchScreen, TheOverlayFollowsTheStatusAndIsNeverStacked)
{
    Screen screen;
    EXPECT_TRUE(screen.overlay()->isVisible());
    EXPECT_EQ(screen.controller->introViewController().modifiableTitleLabel()->stringValue(), "Search: sunset");
    EXPECT_EQ(screen.overlayText(), "Loading...");
    EXPECT_EQ(screen.controller->header()->modifiableTitleLabel()->stringValue(), "sunset");

    screen.scheduler->advanceBy(200ms);
    screen.answer(R"({"segments": []})");
    EXPECT_TRUE(screen.overlay()->isVisible());
    EXPECT_EQ(screen.overlayText(), "No Result Found. Try a different search.");

    screen.model->searchQuery().onNext(QStringLiteral("sea"));
    screen.scheduler->advanceBy(1ms);
    EXPECT_EQ(screen.controller->header()->modifiableTitleLabel()->stringValue(), "sea") << "at once";
    screen.scheduler->advanceBy(200ms);
    screen.answer(R"({"segments": [{"id": "c1", "title": "Sea", "type": "collection"}]})");
    EXPECT_FALSE(screen.overlay()->isVisible());
    auto& grid = *screen.controller->collectionView();
    ASSERT_EQ(grid.numberOfItems(0), 1);
    EXPECT_EQ(grid.item({0, 0})->view()->size(), QSize(180, 180));

    screen.model->searchQuery().onNext(QStringLiteral("x"));
    screen.scheduler->advanceBy(200ms);
    screen.answer({});
    EXPECT_TRUE(screen.overlay()->isVisible());
    EXPECT_EQ(screen.overlayText(), "Search failed. Try again.");
    EXPECT_EQ(screen.controller->view()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).count(screen.overlay()), 1);
}
