/*
 * Checks that the tooltip controller needs startRivulo() first and takes text only once its view
 * is loaded.
 */
#include "Rivulo/StartRivulo.h"
#include "Rivulo/TooltipViewController.h"
#include "kit/Nib.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace velora;

// The DeathTest suffix makes GoogleTest run this suite first, before the test below calls
// startRivulo() in the same process.
TEST(TooltipViewControllerDeathTest, StopsWithoutItsNib)
{
    EXPECT_DEATH(TooltipViewController(), "TooltipViewController");
}

TEST(TooltipViewController, ShowsTheTextOnceLoaded)
{
    startRivulo();
    TooltipViewController controller;
    controller.setInfoString(QStringLiteral("ignored"));
    EXPECT_EQ(controller.infoString(), QString());

    auto* label = controller.view()->findChild<QLabel*>(QStringLiteral("infoTextField"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QString());
    controller.setInfoString(QStringLiteral("<b>1920 × 1080</b>"));
    EXPECT_EQ(controller.infoString(), QStringLiteral("<b>1920 × 1080</b>"));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
}
