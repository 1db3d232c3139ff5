#pragma once

#include "support/TestSupport.h"

#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>
#include <chrono>
#include <memory>
#include <optional>

namespace velora::test {

// Runs `script` in the page's own world and waits for its result, at most `within`: an invalid
// value where none came by then.
inline QVariant evaluate(QWebEnginePage& page, const QString& script,
                         std::chrono::milliseconds within = std::chrono::seconds(10))
{
    // The answer may come after the wait ends, or only as the page goes (which answers every
    // script still pending): it lands in what the callback holds, never in this frame.
    const auto answer = std::make_shared<std::optional<QVariant>>();
    page.runJavaScript(script, [answer](const QVariant& value) { *answer = value; });
    waitUntil([&] { return answer->has_value(); }, within);
    return answer->value_or(QVariant());
}

// Waits until the page has drawn a frame since the call: input sent before that is lost, though
// the page may already say it has the keyboard. Whether it drew one.
inline bool drewAFrame(QWebEnginePage& page)
{
    evaluate(page, QStringLiteral("window.veloraDrawn = false;"
                                  "requestAnimationFrame(function () { window.veloraDrawn = true; }); true"));
    return waitUntil([&] { return evaluate(page, QStringLiteral("window.veloraDrawn")).toBool(); });
}

// A press of the mouse, as a person makes it, in the middle of the element `id` of the page that
// `view` shows, once the page has drawn a frame. False when no such element shows.
inline bool clickElement(QWebEngineView& view, const QString& id)
{
    QWebEnginePage& page = *view.page();
    if (!drewAFrame(page))
        return false;
    const QVariantList box = evaluate(page, QStringLiteral("var e = document.getElementById('%1');"
                                                           "var r = e ? e.getBoundingClientRect() : null;"
                                                           "r && r.width > 0 ? [r.left, r.top, r.width, r.height] : []")
                                                .arg(id))
                                 .toList();
    QWidget* surface = view.focusProxy();
    if (box.size() != 4 || !surface)
        return false;
    const QPoint centre(int(box[0].toDouble() + box[2].toDouble() / 2), int(box[1].toDouble() + box[3].toDouble() / 2));
    QWidget* window = surface->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, surface->mapTo(window, centre));
    return true;
}

} // namespace velora::test
