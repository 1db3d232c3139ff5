#include "WebView.h"

#include <QWebEnginePage>

namespace velora {

WebView::WebView(QWebEngineProfile* profile, QWidget* parent) : QWebEngineView(profile, parent)
{
    connect(this, &QWebEngineView::titleChanged, this, &WebView::nameKeyboardSurface);
}

bool WebView::event(QEvent* event)
{
    // The engine makes its widget again for a page of another process.
    if (event->type() == QEvent::ChildPolished)
        nameKeyboardSurface();
    return QWebEngineView::event(event);
}

// The engine's own widget takes the keyboard as a page shows, before the page's control does:
// a reader hears it first, by the page's title rather than as an unnamed filler.
void WebView::nameKeyboardSurface()
{
    if (QWidget* surface = focusProxy())
        surface->setAccessibleName(title());
}

bool WebView::transparent() const
{
    return page()->backgroundColor().alpha() == 0;
}

void WebView::setTransparent(bool transparent)
{
    page()->setBackgroundColor(transparent ? QColor(Qt::transparent) : QColor(Qt::white));
}

QString WebView::tabStops()
{
    return QStringLiteral(R"((function () {
  var stops = Array.prototype.filter.call(
    document.querySelectorAll('a[href], button, input, select, textarea, summary, iframe, [tabindex], [contenteditable]'),
    function (e) {
      return e.tabIndex >= 0 && !e.matches(':disabled') && e.getClientRects().length > 0 &&
             getComputedStyle(e).visibility === 'visible';
    });
  // Tab takes those with a positive tabindex first, by it, then the rest in the page's order.
  return stops.filter(function (e) { return e.tabIndex > 0; })
              .sort(function (a, b) { return a.tabIndex - b.tabIndex; })
              .concat(stops.filter(function (e) { return e.tabIndex === 0; }));
})())");
}

namespace {

// Whether Tab from `view` in the direction `next` finds a control of the window outside the view.
bool windowHasAnotherStop(QWidget& view, bool next)
{
    QWidget* from = view.focusWidget() ? view.focusWidget() : &view;
    for (QWidget* at = next ? from->nextInFocusChain() : from->previousInFocusChain(); at && at != from;
         at = next ? at->nextInFocusChain() : at->previousInFocusChain()) {
        if (at == &view || view.isAncestorOf(at) || at->window() != view.window())
            continue;
        if ((at->focusPolicy() & Qt::TabFocus) && at->isEnabled() && at->isVisible())
            return true;
    }
    return false;
}

} // namespace

bool WebView::focusNextPrevChild(bool next)
{
    if (windowHasAnotherStop(*this, next))
        return QWebEngineView::focusNextPrevChild(next);
    page()->runJavaScript(QStringLiteral("(function (stops) { if (stops.length) stops[%1].focus(); })(%2)")
                              .arg(next ? QStringLiteral("0") : QStringLiteral("stops.length - 1"), tabStops()));
    return true;
}

} // namespace velora
