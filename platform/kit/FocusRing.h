#pragma once

#include <QFocusFrame>
#include <QPointer>

namespace velora::kit {

// Draws a ring around `view` while it has the keyboard focus, for views that show no focus of
// their own (image buttons, tiles, views acting as buttons). The ring comes with focus given by
// the keyboard or by code, not with a click, as the desktop's own programs show it.
void showFocusRing(QWidget& view);

// The ring itself: a frame over the view's edge in the highlight colour, with a light inner line
// so it shows on dark pictures and light backgrounds alike. It takes no mouse and no focus, and
// screen readers skip it, as they skip every focus frame.
class FocusRing : public QFocusFrame {
    Q_OBJECT
public:
    explicit FocusRing(QWidget& view);
    QWidget* view() const { return view_; }

    static constexpr int outset = 2;
    static constexpr int width = 3;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    QPointer<QWidget> view_;
};

} // namespace velora::kit
