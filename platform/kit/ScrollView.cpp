/*
 * Scrolls a document by moving the bounds origin of its clip view, with the scroll bars as a
 * mirror of that origin. Wheel events, bar moves, focus changes and calls from code all go to the
 * clip, whose boundsChanged signal updates the bars and emits didScroll. Scrolls by the user also
 * pass through userScrolled() and endUserScroll(), which use a flag and an idle timer to close a
 * run of them with didEndScroll.
 */
#include "ScrollView.h"

#include "kit/ClipView.h"
#include "kit/ScrollSwitch.h"
#include "rx/Schedulers.h"

#include <QApplication>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>

namespace velora::kit {

namespace {
// One wheel notch (120 eighths of a degree) scrolls this many pixels per configured line.
constexpr double pixelsPerLine = 20;

WheelEvent::Phase phaseOf(Qt::ScrollPhase phase)
{
    switch (phase) {
    case Qt::ScrollBegin:
        return WheelEvent::Phase::Began;
    case Qt::ScrollUpdate:
        return WheelEvent::Phase::Changed;
    case Qt::ScrollEnd:
        return WheelEvent::Phase::Ended;
    // Momentum does not come here: translate() handles it first.
    default:
        return WheelEvent::Phase::None;
    }
}
} // namespace

ScrollView::ScrollView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The scroll area shows no focus and has nothing to type into: it is no stop of the Tab
    // chain. The keys its document lets through (Page Down, End, arrows) still scroll it.
    setFocusPolicy(Qt::NoFocus);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { reveal(now); });
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The other methods use clip_ without a null check, so a clip goes in before the bars can
    // report a move.
    setContentView(new ClipView);
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
        connect(bar, &QScrollBar::valueChanged, this, &ScrollView::scrollBarMoved);
        connect(bar, &QScrollBar::sliderReleased, this, &ScrollView::endUserScroll);
    }
}

ScrollView::~ScrollView()
{
    idleTimer_.dispose();
}

void ScrollView::reveal(QWidget* focused)
{
    // The keyboard's focus is never left out of sight; a click lands where the user sees.
    QWidget* document = documentView();
    // A widget is not its own ancestor, so focus on the document itself scrolls nothing. The
    // ancestor check is also what mapTo() below requires.
    if (!focused || !document || !document->isAncestorOf(focused) || QGuiApplication::mouseButtons() != Qt::NoButton)
        return;
    const QRectF target(focused->mapTo(document, QPoint()), focused->size());
    const QRectF visible = documentVisibleRect();
    if (visible.contains(target))
        return;
    const QSizeF clip = clip_->size();
    QPointF origin = contentOffset();
    // Moves one axis as little as needed. With a length of 100 showing 50 to 150, a target at 160
    // to 180 gives 80 and one at 20 to 40 gives 20; one at 200 to 400 is too large to fit and
    // gives its start, 200.
    const auto along = [](double current, double start, double end, double visibleStart, double visibleEnd, double length) {
        // Larger than the view: left where it is while part of it shows.
        if (end - start > length)
            return end > visibleStart && start < visibleEnd ? current : start;
        if (start < visibleStart)
            return start;
        if (end > visibleEnd)
            return end - length;
        return current;
    };
    origin.setX(along(origin.x(), target.left(), target.right(), visible.left(), visible.right(), clip.width()));
    origin.setY(along(origin.y(), target.top(), target.bottom(), visible.top(), visible.bottom(), clip.height()));
    scroll(origin);
}

void ScrollView::setContentView(ClipView* clip)
{
    if (!clip || clip == clip_)
        return;
    QWidget* document = clip_ ? clip_->documentView() : nullptr;
    // setViewport deletes the old clip; the document moves out first.
    if (document)
        document->setParent(nullptr);
    clip_ = clip;
    setViewport(clip);
    // The event filter set in setDocumentView() stays on the document through the move, so it is
    // not installed again.
    clip->setDocumentView(document);
    attachClip();
}

void ScrollView::attachClip()
{
    // The new clip's own offset is the baseline, so swapping clips does not by itself count as a
    // scroll.
    reportedOffset_ = clip_->boundsOrigin();
    connect(clip_, &ClipView::boundsChanged, this, [this] {
        updateScrollBars();
        // The clip also reports its resizes; only a moved offset is a scroll.
        if (clip_->boundsOrigin() == reportedOffset_)
            return;
        reportedOffset_ = clip_->boundsOrigin();
        emit didScroll();
    });
    updateScrollBars();
}

QWidget* ScrollView::documentView() const
{
    return clip_->documentView();
}

void ScrollView::setDocumentView(QWidget* view)
{
    QWidget* old = clip_->documentView();
    // Without this, setting the current document again would delete it and then use it.
    if (view == old)
        return;
    // The filter comes off first, so events sent during the destruction do not reach
    // eventFilter(). Pointers to the old document held elsewhere are invalid after this.
    if (old) {
        old->removeEventFilter(this);
        delete old;
    }
    clip_->setDocumentView(view);
    if (view)
        view->installEventFilter(this);
    clip_->scrollToPoint(clip_->boundsOrigin());
    updateScrollBars();
}

QPointF ScrollView::contentOffset() const
{
    return clip_->boundsOrigin();
}

QSizeF ScrollView::contentSize() const
{
    const QWidget* document = documentView();
    return document ? QSizeF(document->size()) : QSizeF();
}

QRectF ScrollView::documentVisibleRect() const
{
    const QWidget* document = documentView();
    if (!document)
        return {};
    // Cut to the document: one 300 high at the origin of a clip 500 high gives a height of 300.
    return QRectF(clip_->boundsOrigin(), QSizeF(clip_->size())).intersected(QRectF(QPointF(), QSizeF(document->size())));
}

void ScrollView::scroll(const QPointF& to)
{
    // A running animation would otherwise carry on and override the new offset.
    clip_->stopAnimation();
    clip_->scrollToPoint(clip_->constrainBoundsOrigin(to));
}

void ScrollView::scrollAnimated(const QPointF& to)
{
    clip_->animateBoundsOrigin(clip_->constrainBoundsOrigin(to));
}

bool ScrollView::isScrollEnabled() const
{
    return kit::isScrollEnabled(*this);
}

ScrollView* ScrollView::enclosingScrollView() const
{
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget())
        if (auto* scrollView = qobject_cast<ScrollView*>(ancestor))
            return scrollView;
    return nullptr;
}

void ScrollView::receiveWheel(const WheelEvent& event)
{
    if (isScrollEnabled())
        scrollWheel(event);
}

void ScrollView::passWheelOn(const WheelEvent& event)
{
    if (ScrollView* outer = enclosingScrollView()) {
        WheelEvent moved = event;
        // The position is relative to the receiving scroll view, so it is converted by way of
        // global coordinates. Entering through receiveWheel() applies the outer view's own switch
        // and any scrollWheel() override.
        moved.position = outer->mapFromGlobal(mapToGlobal(event.position));
        outer->receiveWheel(moved);
    }
}

void ScrollView::scrollWheel(const WheelEvent& event)
{
    const QPointF origin = clip_->boundsOrigin();
    // Without a document the content size is -1 by -1, so neither axis has range and the event is
    // passed on.
    const QSizeF range = contentSize() - QSizeF(clip_->size());
    // Equal deltas count as vertical, as do two zeros, which is what a closing event may carry.
    const bool horizontal = std::abs(event.scrollingDeltaX) > std::abs(event.scrollingDeltaY);
    const bool hasRange = horizontal ? range.width() > 0 : range.height() > 0;
    // A gesture that has begun scrolling here stays here. Otherwise a closing event with zero
    // deltas, taken as vertical, would leave a view that only scrolls sideways, and its
    // didEndScroll would never come.
    const bool gestureHere = userScrolling_ && (event.phase != WheelEvent::Phase::None
                                                || event.momentumPhase != WheelEvent::Phase::None);
    if (!hasRange && !gestureHere) {
        passWheelOn(event);
        return;
    }
    clip_->stopAnimation();
    // Deltas are subtracted: a positive 60 moves an offset of 100 to 40.
    clip_->scrollToPoint(clip_->constrainBoundsOrigin(
        origin - QPointF(event.scrollingDeltaX, event.scrollingDeltaY)));

    using Phase = WheelEvent::Phase;
    if (event.phase == Phase::None && event.momentumPhase == Phase::None) {
        userScrolled(true);
    } else if (event.momentumPhase == Phase::Ended || event.momentumPhase == Phase::Cancelled
               || event.phase == Phase::Ended || event.phase == Phase::Cancelled) {
        // endUserScroll() is silent unless this is set, so an end that is the first event to
        // arrive here is reported too. A gesture followed by momentum reports twice, once for each
        // end.
        userScrolling_ = true;
        endUserScroll();
    } else {
        userScrolled(false);
    }
}

// Every call cancels the pending idle end; with waitForIdle a new one starts. Scrolls at 0, 100
// and 200 ms therefore end at 350 ms. Without it, an explicit end has to follow: a closing phase
// or the release of the slider.
void ScrollView::userScrolled(bool waitForIdle)
{
    userScrolling_ = true;
    idleTimer_.dispose();
    if (!waitForIdle)
        return;
    QPointer<ScrollView> self(this);
    idleTimer_ = rx::Schedulers::main()->scheduleAfter(idleEnd, [self] {
        if (self)
            self->endUserScroll();
    });
}

void ScrollView::endUserScroll()
{
    idleTimer_.dispose();
    if (!userScrolling_)
        return;
    // Cleared before the signal, so that the timer, a slider release and a closing phase cannot
    // report the same scroll twice.
    userScrolling_ = false;
    emit didEndScroll();
}

// Changes inMomentum_, so it must run once per event and in order of arrival.
WheelEvent ScrollView::translate(const QWheelEvent& event)
{
    WheelEvent wheel;
    if (!event.pixelDelta().isNull()) {
        wheel.scrollingDeltaX = event.pixelDelta().x();
        wheel.scrollingDeltaY = event.pixelDelta().y();
        wheel.hasPreciseScrollingDeltas = true;
    } else {
        // With three lines configured, a notch of 120 gives 60 pixels, and a finer step of 40
        // gives 20.
        const double perNotch = QApplication::wheelScrollLines() * pixelsPerLine;
        wheel.scrollingDeltaX = event.angleDelta().x() / 120.0 * perNotch;
        wheel.scrollingDeltaY = event.angleDelta().y() / 120.0 * perNotch;
    }
    // Qt marks momentum with a phase of its own and ends it with a plain end.
    if (event.phase() == Qt::ScrollMomentum) {
        wheel.momentumPhase = inMomentum_ ? WheelEvent::Phase::Changed : WheelEvent::Phase::Began;
        inMomentum_ = true;
    } else if (inMomentum_ && event.phase() == Qt::ScrollEnd) {
        wheel.momentumPhase = WheelEvent::Phase::Ended;
        inMomentum_ = false;
    } else {
        wheel.phase = phaseOf(event.phase());
        // Any other phase breaks off the momentum, so the next momentum event starts again with
        // Began.
        inMomentum_ = false;
    }
    wheel.position = mapFromGlobal(event.globalPosition());
    wheel.modifiers = event.modifiers();
    return wheel;
}

bool ScrollView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Wheel:
        // Accepted even when the switch is off or nothing moved, so Qt does not also offer the
        // event to parent widgets; passWheelOn() is the way outward.
        receiveWheel(translate(*static_cast<QWheelEvent*>(event)));
        event->accept();
        return true;
    case QEvent::Resize:
        updateScrollBars();
        // False lets the clip go on to handle its own resize.
        return false;
    default:
        return QAbstractScrollArea::viewportEvent(event);
    }
}

bool ScrollView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == documentView() && event->type() == QEvent::Resize) {
        // A document that shrank may leave the clip past its end.
        clip_->setBoundsOrigin(clip_->constrainBoundsOrigin(clip_->boundsOrigin()));
        updateScrollBars();
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void ScrollView::scrollContentsBy(int, int)
{
    // The clip places the document itself; see scrollBarMoved().
}

void ScrollView::updateScrollBars()
{
    const QSizeF size = contentSize();
    const QPointF origin = clip_->boundsOrigin();
    // The bars hold whole pixels. Without the guard an offset of 10.4 would come back through
    // scrollBarMoved() as 10, and a scroll by code would count as the user's. Each range is set
    // before its value because a bar clamps the value to its range.
    syncingBars_ = true;
    horizontalScrollBar()->setRange(0, std::max(0, qRound(size.width()) - clip_->width()));
    horizontalScrollBar()->setPageStep(clip_->width());
    horizontalScrollBar()->setSingleStep(qRound(pixelsPerLine));
    horizontalScrollBar()->setValue(qRound(origin.x()));
    verticalScrollBar()->setRange(0, std::max(0, qRound(size.height()) - clip_->height()));
    verticalScrollBar()->setPageStep(clip_->height());
    verticalScrollBar()->setSingleStep(qRound(pixelsPerLine));
    verticalScrollBar()->setValue(qRound(origin.y()));
    syncingBars_ = false;
}

void ScrollView::scrollBarMoved()
{
    if (syncingBars_)
        return;
    clip_->stopAnimation();
    clip_->scrollToPoint(clip_->constrainBoundsOrigin(
        QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value())));
    // A drag ends with sliderReleased, however long it rests; clicks and keys have no such end and
    // wait for the idle timer.
    const bool dragging = horizontalScrollBar()->isSliderDown() || verticalScrollBar()->isSliderDown();
    userScrolled(!dragging);
}

} // namespace velora::kit
