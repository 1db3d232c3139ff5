#pragma once

#include <QPointF>
#include <QPointer>
#include <QWidget>

namespace velora::kit {

// The part of a scroll view that shows its document view: the document sits at minus the
// bounds origin. The origin is kept in doubles; the document lands on whole pixels.
class ClipView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QPointF boundsOrigin READ boundsOrigin WRITE setBoundsOrigin)
public:
    explicit ClipView(QWidget* parent = nullptr);
    ~ClipView() override;

    QWidget* documentView() const { return documentView_; }

    QPointF boundsOrigin() const { return origin_; }
    // Every change, from code, the user or an animation, arrives here.
    virtual void setBoundsOrigin(const QPointF& origin);
    // Where scrolls by code and by the user go; the base keeps the origin within the document.
    virtual void scrollToPoint(const QPointF& point);
    // The nearest origin that keeps the clip within the document (the top-left when it is smaller).
    QPointF constrainBoundsOrigin(const QPointF& point) const;

    // Moves the origin to `point` through the view animator: as the animation group under way
    // says, else in 0.25 s easing in and out. An animation in progress is replaced and the new
    // one starts where it got to.
    void animateBoundsOrigin(const QPointF& point);
    void stopAnimation();
    bool isAnimating() const;

signals:
    // The origin or the size changed.
    void boundsChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class ScrollView;
    void setDocumentView(QWidget* view);
    void placeDocument();

    QPointer<QWidget> documentView_;
    QPointF origin_;
};

} // namespace velora::kit
