/*
 * Clicks the buttons of the delete-collection screen and listens to its model's two pipes,
 * checking which signals come, in which order, and that none is kept for a late subscriber.
 */
#include "UI/SolidRoundedButton.h"
#include "kit/Window.h"
#include "screens/library/DeleteCollectionViewController.h"
#include "screens/library/DeleteCollectionViewModel.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace velora;

TEST(DeleteCollection, DeleteIsFollowedByCloseCancelOnlyClosesAndNothingIsReplayed)
{
    auto model = std::make_shared<DeleteCollectionViewModel>(QStringLiteral("c"));
    auto controller = std::make_shared<DeleteCollectionViewController>(model);
    // Whoever presents it listens first.
    std::vector<QString> heard;
    rx::DisposeBag bag;
    model->pipeDeletedModel().out.subscribe([&](rx::Unit) { heard.push_back("deleted"); }).disposed(bag);
    model->pipeClosedModel().out.subscribe([&](rx::Unit) { heard.push_back("closed"); }).disposed(bag);
    kit::Window window{QRect(0, 0, 400, 300), kit::Window::Borderless};
    window.setContentViewController(controller);
    window.show();
    QTest::mouseClick(controller->deleteButton(), Qt::LeftButton);
    QTest::mouseClick(controller->deleteButton(), Qt::LeftButton);
    QTest::mouseClick(controller->cancelButton(), Qt::LeftButton);
    // Each of the two clicks on delete gives "deleted" and then "closed"; the cancel click adds
    // the last "closed" alone.
    EXPECT_EQ(heard, (std::vector<QString>{"deleted", "closed", "deleted", "closed", "closed"}));

    int late = 0;
    model->pipeClosedModel().out.subscribe([&](rx::Unit) { ++late; }).disposed(bag);
    // Three closes went by before this subscription, so a pipe that replayed its last value would
    // make late 1.
    EXPECT_EQ(late, 0);
}
