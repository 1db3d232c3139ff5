#pragma once

#include <QWidget>
#include <functional>

namespace velora {

// The root view of a cell nib: places its subviews by hand, whenever it is resized and at once
// when asked (a cell not yet shown gets no resize events, yet loads its picture at the size of
// its image view).
class CellView : public QWidget {
public:
    using Placement = std::function<void(const QSize& size)>;

    CellView() = default;

    void setPlacement(Placement placement) { placement_ = std::move(placement); }
    void layoutNow()
    {
        if (placement_)
            placement_(size());
    }

protected:
    void resizeEvent(QResizeEvent*) override { layoutNow(); }

private:
    Placement placement_;
};

} // namespace velora
