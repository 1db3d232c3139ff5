#pragma once

#include "kit/Window.h"
#include "support/TestSupport.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace velora::test {

// A key window whose content holds the views under test; the pointer starts in a corner, away
// from them (Qt drops a move to where the pointer already is).
struct PointerScene {
    PointerScene() : window(QRect(0, 0, 400, 300)), content(new QWidget)
    {
        window.setContentView(content);
        window.makeKeyAndOrderFront();
        EXPECT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));
        moveTo(QPoint(1, 1));
    }
    void moveTo(const QPoint& point) { QTest::mouseMove(window.windowHandle(), point); }
    void press(const QPoint& point) { QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, point); }
    void release(const QPoint& point) { QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, point); }
    void click(const QPoint& point)
    {
        press(point);
        release(point);
    }
    static QPoint centre(const QWidget& view) { return view.geometry().center(); }

    kit::Window window;
    QWidget* content;
};

} // namespace velora::test
