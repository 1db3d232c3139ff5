#pragma once

#include "kit/WheelEvent.h"
#include "rx/Disposable.h"

#include <QAbstractScrollArea>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace velora::kit {

class ClipView;

// A scroll area whose viewport is a ClipView showing a document view. Scroll bars show when
// the document is larger than the clip.
//
// didScroll follows every change of the offset. didEndScroll ends a scroll by the user only:
// at the end of a touchpad gesture or of its momentum, when a scroll bar is released, or, for
// wheels without phases and scroll-bar clicks, once no scroll came for 150 ms (on the main
// scheduler). Scrolls by code and animations never end with it.
class ScrollView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds idleEnd{150};

    explicit ScrollView(QWidget* parent = nullptr);
    ~ScrollView() override;

    ClipView* contentView() const { return clip_; }
    // Replaces the clip (a subclass of ClipView, say), moving the document view into it.
    void setContentView(ClipView* clip);
    QWidget* documentView() const;
    // The scroll view owns the document and deletes the one it replaces.
    void setDocumentView(QWidget* view);

    QPointF contentOffset() const;
    QSizeF contentSize() const;
    // The part of the document the clip shows, in the document's coordinates.
    QRectF documentVisibleRect() const;

    // Scrolls by code through the clip's scrollToPoint, kept within the document.
    void scroll(const QPointF& to);
    void scrollAnimated(const QPointF& to);

    // The switch that Rivulo's setScrollEnabled() keeps on any scroll area: while it is off,
    // the user's wheel and touchpad scrolls are dropped here, also those a nested view passes
    // on, and they travel no further. Scrolls by code still work.
    bool isScrollEnabled() const;

    // The nearest scroll view this one sits in.
    ScrollView* enclosingScrollView() const;
    // Where wheel events arrive, from the window system or from a nested view passing them on.
    void receiveWheel(const WheelEvent& event);

signals:
    void didScroll();
    void didEndScroll();

protected:
    // Scrolls by the deltas; an event with no range on its main axis goes to the enclosing
    // scroll view. Overrides may handle or pass on events themselves.
    virtual void scrollWheel(const WheelEvent& event);
    // Hands the event to the enclosing scroll view; dropped when there is none.
    void passWheelOn(const WheelEvent& event);

    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void attachClip();
    void updateScrollBars();
    void scrollBarMoved();
    void reveal(QWidget* focused);
    void userScrolled(bool waitForIdle);
    void endUserScroll();
    WheelEvent translate(const QWheelEvent& event);

    ClipView* clip_ = nullptr;
    QPointF reportedOffset_;
    bool syncingBars_ = false;
    bool userScrolling_ = false;
    bool inMomentum_ = false;
    rx::Disposable idleTimer_;
};

} // namespace velora::kit
