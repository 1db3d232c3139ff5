#pragma once

#include "kit/ViewFrame.h"

#include <QList>
#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <array>

namespace velora::kit {

// Lines up its arranged views along one axis in three gravity areas: leading (top), centre and
// trailing (bottom). Each view takes its size hint along the axis; across it the alignment
// decides. Hidden views take no room. A view that leaves the stack view leaves the arrangement.
class StackView : public QWidget, public SelfLayout {
    Q_OBJECT
public:
    enum class Gravity { Leading = 1, Center = 2, Trailing = 3 };
    enum class Alignment { Leading, Center, Trailing, Fill };

    explicit StackView(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

    Qt::Orientation orientation() const { return orientation_; }
    void setOrientation(Qt::Orientation orientation);
    double spacing() const { return spacing_; }
    void setSpacing(double spacing);
    QMargins edgeInsets() const { return insets_; }
    void setEdgeInsets(const QMargins& insets);
    Alignment alignment() const { return alignment_; }
    void setAlignment(Alignment alignment);

    // All areas, leading first.
    QList<QWidget*> arrangedSubviews() const;
    // Adds to the leading area, making the view a subview.
    void addArrangedSubview(QWidget* view);
    void insertArrangedSubview(QWidget* view, int index);
    // The view stays a subview, out of the arrangement.
    void removeArrangedSubview(QWidget* view);
    // Replaces the views of one area.
    void setViews(const QList<QWidget*>& views, Gravity gravity);
    QList<QWidget*> views(Gravity gravity) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void layout() override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QPointer<QWidget>>& area(Gravity gravity) { return areas_[int(gravity) - 1]; }
    void adopt(QWidget* view);
    void forget(QWidget* view);
    QList<QWidget*> shown(const QList<QPointer<QWidget>>& views) const;
    int along(const QSize& size) const { return orientation_ == Qt::Horizontal ? size.width() : size.height(); }
    int across(const QSize& size) const { return orientation_ == Qt::Horizontal ? size.height() : size.width(); }
    void changed();

    Qt::Orientation orientation_;
    double spacing_ = 8;
    QMargins insets_;
    Alignment alignment_ = Alignment::Center;
    std::array<QList<QPointer<QWidget>>, 3> areas_;
};

} // namespace velora::kit
