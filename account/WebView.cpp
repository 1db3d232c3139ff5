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

} // namespace velora
