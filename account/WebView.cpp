#include "WebView.h"

#include <QWebEnginePage>

namespace velora {

WebView::WebView(QWebEngineProfile* profile, QWidget* parent) : QWebEngineView(profile, parent) {}

bool WebView::transparent() const
{
    return page()->backgroundColor().alpha() == 0;
}

void WebView::setTransparent(bool transparent)
{
    page()->setBackgroundColor(transparent ? QColor(Qt::transparent) : QColor(Qt::white));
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
    page()->runJavaScript(QStringLiteral(R"((function (forward) {
  var stops = Array.prototype.filter.call(
    document.querySelectorAll('a[href], button, input, select, textarea, [tabindex]'),
    function (e) { return !e.disabled && e.tabIndex >= 0 && e.getClientRects().length > 0; });
  if (stops.length)
    stops[forward ? 0 : stops.length - 1].focus();
})(%1))")
                              .arg(next ? QStringLiteral("true") : QStringLiteral("false")));
    return true;
}

} // namespace velora
