#pragma once

#include "kit/LayoutConstraint.h"
#include "kit/ViewFrame.h"

#include <QMargins>
#include <QObject>

class QWidget;

namespace velora::kit {

// Keeps a view at fixed distances from the edges of its superview. Each distance is a layout
// constraint, so it can change or animate; an edge left unpinned leaves that side to the view's
// size hint (centred when both sides of an axis are free).
class EdgePins : public QObject, public SelfLayout {
    Q_OBJECT
public:
    // Owned by the view; pinning again replaces the earlier pins.
    static EdgePins& pin(QWidget& view, const QMargins& insets = {}, Qt::Edges edges = allEdges());
    static Qt::Edges allEdges() { return Qt::TopEdge | Qt::LeftEdge | Qt::BottomEdge | Qt::RightEdge; }

    LayoutConstraint& top() { return top_; }
    LayoutConstraint& left() { return left_; }
    LayoutConstraint& bottom() { return bottom_; }
    LayoutConstraint& right() { return right_; }

protected:
    void layout() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    EdgePins(QWidget& view, const QMargins& insets, Qt::Edges edges);

    QWidget& view_;
    LayoutConstraint top_;
    LayoutConstraint left_;
    LayoutConstraint bottom_;
    LayoutConstraint right_;
};

} // namespace velora::kit
