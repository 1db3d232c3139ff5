/*
 * Builds a rounded chip with a centred label and recolours it as the pointer enters and leaves.
 * loadView() makes the widgets; viewDidLoad() then tracks the background and sends its mouse
 * events to highlight(), so the view has to be loaded first. When the background is shown again,
 * the event filter has the pointer's place checked afresh.
 */
#include "TagViewComponent.h"

#include "Rivulo/MouseTracking.h"
#include "UI/ColoredView.h"
#include "kit/Font.h"
#include "kit/TextField.h"
#include "rx/Rx.h"
#include "rx/qt/Binder.h"

#include <QEvent>
#include <QHBoxLayout>

namespace velora {

TagViewComponent::TagViewComponent() = default;

TagViewComponent::~TagViewComponent() = default;

void TagViewComponent::loadView()
{
    auto* root = new QWidget;
    background_ = new ColoredView(root);
    background_->setObjectName(QStringLiteral("background"));
    background_->setCornerRadius(6);
    // The alpha comes to 25, as the cast cuts off the fraction of 25.5; highlight() uses the same
    // value to restore this look.
    background_->setBackgroundColor(QColor(0x29, 0x2e, 0x33, int(0.1 * 255)));
    auto* rootLayout = new QHBoxLayout(root);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->addWidget(background_);
    auto* text = kit::TextField::label({}, background_);
    text->setObjectName(QStringLiteral("text"));
    text->setFont(kit::systemFont(12, kit::FontWeight::Medium));
    text->setTextColor(QColor(0x29, 0x2e, 0x33));
    // The label lets the mouse through, so the pointer over the text still counts as over the
    // background.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* chipLayout = new QHBoxLayout(background_);
    chipLayout->setContentsMargins(0, 0, 0, 0);
    chipLayout->addWidget(text, 0, Qt::AlignCenter);
    // highlight() and prepareForReuse() reach the label only through textField(), so it has to be
    // registered here.
    setTextField(text);
    setView(root);
}

void TagViewComponent::viewDidLoad()
{
    kit::CollectionViewItem::viewDidLoad();
    setTracked(*background_, true);
    mouseEvent(*background_)
        .subscribe(rx::Binder<MouseEvent>(this, [](TagViewComponent& chip, MouseEvent event) { chip.highlight(event); }))
        .disposed(disposeBag_);
    background_->installEventFilter(this);
}

bool TagViewComponent::eventFilter(QObject* watched, QEvent* event)
{
    // While the chip was away (a search it opened covered it), the pointer left it unseen: shown
    // again, it takes the look of where the pointer is now.
    if (watched == background_ && event->type() == QEvent::Show)
        updateTrackingAreas(*background_);
    return kit::CollectionViewItem::eventFilter(watched, event);
}

void TagViewComponent::highlight(MouseEvent event)
{
    QColor text;
    QColor fill;
    switch (event) {
    case MouseEvent::in:
        text = Qt::white;
        fill = QColor(0x00, 0x76, 0xff);
        break;
    case MouseEvent::out:
        text = QColor(0x29, 0x2e, 0x33);
        fill = QColor(0x29, 0x2e, 0x33, int(0.1 * 255));
        break;
    // Leaves before the setters, as neither colour has been given a value in this case.
    case MouseEvent::move:
        return;
    }
    if (auto* field = textField())
        field->setTextColor(text);
    if (background_)
        background_->setBackgroundColor(fill);
}

// Only the text is cleared here; the colours follow the pointer through highlight().
void TagViewComponent::prepareForReuse()
{
    kit::CollectionViewItem::prepareForReuse();
    if (auto* field = textField())
        field->setStringValue({});
}

} // namespace velora
