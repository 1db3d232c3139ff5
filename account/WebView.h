#pragma once

#include <QWebEngineView>

class QWebEngineProfile;

namespace velora {

// The page view: transparent, so the screen behind shows wherever the page draws nothing. Presses
// in the page stay there; the draggable view around it moves the window.
class WebView : public QWebEngineView {
    Q_OBJECT
public:
    explicit WebView(QWebEngineProfile* profile, QWidget* parent = nullptr);

    bool transparent() const;
    void setTransparent(bool transparent);

    // A script expression: the page's Tab stops, in the order Tab reaches them. A stop is a
    // control Tab reaches (neither disabled nor out of the Tab order) that can be seen (laid out
    // and not hidden): one list for the control a page opens on and for Tab going round it.
    static QString tabStops();

    bool canDrawWindow() const { return canDrawWindow_; }
    void setCanDrawWindow(bool can) { canDrawWindow_ = can; }
    bool mouseDownCanMoveWindow() const { return canDrawWindow_; }

protected:
    // Tab past the page's last control (Shift+Tab past its first) goes on to the window's next
    // control; where the window has none the page covers, it goes round the page's own controls,
    // never resting on the page as a whole, which a screen reader hears as an unnamed document.
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent* event) override;

private:
    void nameKeyboardSurface();

    bool canDrawWindow_ = true;
};

} // namespace velora
