#pragma once

#include "kit/CollectionViewElement.h"

#include <QPointer>
#include <QWidget>

namespace velora {

// A supplementary view that hosts one header view made elsewhere, so that a controller can
// keep a single header and move it into whichever container the collection view hands out.
class HeaderContainer : public QWidget, public kit::CollectionViewElement {
    Q_OBJECT
public:
    explicit HeaderContainer(QWidget* parent = nullptr);
    // The contained view is not ours: it leaves before the container goes.
    ~HeaderContainer() override;

    QWidget* containedView() const { return containedView_; }
    // The same view changes nothing; another takes the place of the previous one, filling the
    // container and resizing with it; none empties the container.
    void setContainedView(QWidget* view);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> containedView_;
};

} // namespace velora
