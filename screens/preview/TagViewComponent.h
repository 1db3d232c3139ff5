#pragma once

#include "Rivulo/MouseEvent.h"
#include "UI/ColoredView.h"
#include "kit/CollectionViewItem.h"
#include "rx/DisposeBag.h"

#include <QPointer>

namespace velora {

class ColoredView;

// A tag chip that lights up while the pointer is over it.
class TagViewComponent : public kit::CollectionViewItem {
    Q_OBJECT
public:
    TagViewComponent();
    ~TagViewComponent() override;

    ColoredView* background() const { return background_; }
    // The look of the chip for one pointer event; move changes nothing.
    void highlight(MouseEvent event);

    void prepareForReuse() override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<ColoredView> background_;
    rx::DisposeBag disposeBag_;
};

} // namespace velora
