#pragma once

#include <QFocusFrame>
#include <QPointer>

namespace velora::kit {

// Draws a ring around `view` while it has the keyboard focus, for views that show no focus of
// their own (image buttons, tiles, views acting as buttons). The ring comes with focus given by
// the keyboard or by code, not with a click, as the desktop's own programs show it.
void showFocusRing(QWidget& view);

// The ring itself: a band just outside the view's edge, in the highlight colour where that stands
// out at least 3:1 from both what lies around the view and the view's own edge (a blue button on a
// light screen is not ringed in blue), else in near-black or white, whichever stands out more. It
// takes no mouse and no focus, and screen readers skip it, as they skip every focus frame.
class FocusRing : public QFocusFrame {
    Q_OBJECT
public:
    explicit FocusRing(QWidget& view);
    QWidget* view() const { return view_; }
    QColor color() const { return color_; }

    static constexpr int width = 3;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    void chooseColor();

    QPointer<QWidget> view_;
    // The view's ancestors below the ring's own parent, whose moves move the view.
    QList<QPointer<QObject>> between_;
    QColor color_;
};

} // namespace velora::kit
