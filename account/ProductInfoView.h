#pragma once

#include "Rivulo/MouseEvent.h"
#include "rx/AnyObserver.h"
#include "rx/DisposeBag.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;

namespace velora {

class ColoredView;
class ReactiveMouseTrackedButton;
namespace kit {
struct Event;
}

// One of the maker's other products as the about window lists it: texts and a link key.
struct AboutProduct {
    QString title;
    QString description;
    QString link;

    // The list among the program's resources (":/text/OtherProducts.json"), or at `path`: an
    // array of objects with "title", "description" and "link" strings. Entries that are not
    // complete are skipped; an unreadable list is empty.
    static QList<AboutProduct> load(const QString& path = QStringLiteral(":/text/OtherProducts.json"));
};

// A tile of one product: its title and description over a background that follows the mouse,
// and a button over the whole tile that opens the product's link.
class ProductInfoView : public QWidget {
    Q_OBJECT
public:
    static inline const QColor accent{0x00, 0x76, 0xFF};
    static inline const QColor dark{0x29, 0x2E, 0x33};

    explicit ProductInfoView(QWidget* parent = nullptr);
    ~ProductInfoView() override;

    // Lays out the four parts and fills the outlets.
    static ProductInfoView* make(const AboutProduct& product, QWidget* parent);

    // Binds the looks: the out look at once, then the hover and press looks.
    void awakeFromNib();

    QPointer<QLabel> titleLabel;
    QPointer<QLabel> descriptionLabel;
    QPointer<ReactiveMouseTrackedButton> button;
    QPointer<ColoredView> background;

    rx::AnyObserver<MouseEvent> highlightAction();
    rx::AnyObserver<kit::Event> clickedAction();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::optional<rx::AnyObserver<MouseEvent>> highlightAction_;
    std::optional<rx::AnyObserver<kit::Event>> clickedAction_;
    rx::DisposeBag disposeBag_;
};

} // namespace velora
