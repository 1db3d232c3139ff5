/*
 * Checks that the sink writes each value it is given to its collection view and can still be sent
 * one after the view is destroyed.
 */
#include "Rivulo/IsSelectable.h"

#include <gtest/gtest.h>
#include <memory>

using namespace velora;

TEST(IsSelectable, SetsTheFlagForEveryValueAndDropsValuesOnceTheViewIsGone)
{
    auto view = std::make_unique<kit::CollectionView>();
    const auto selectable = reactive::isSelectable(*view);
    for (const bool value : {true, false, true}) {
        selectable.onNext(value);
        EXPECT_EQ(view->isSelectable(), value);
    }
    view.reset();
    selectable.onNext(false);
}
