/*
 * Shows a picture chosen by mode and an optional message that wraps within a readable column. The
 * constructor resolves both widgets from the nib, so the other methods use them unchecked. The
 * message is measured again after a change of text or size, since either can alter its height.
 */
#include "EmptyViewPlaceholder.h"

#include "foundation/Fatal.h"
#include "kit/Image.h"
#include "kit/ImageView.h"
#include "kit/TextField.h"

#include <QLayout>
#include <algorithm>

namespace velora {

EmptyViewPlaceholder::EmptyViewPlaceholder(QWidget* parent) : AbstractView(staticMetaObject, parent)
{
    // It stands for the screen it is laid over: nothing of that screen shows through.
    setAutoFillBackground(true);
    imageView_ = qobject_cast<kit::ImageView*>(requiredOutlet(QStringLiteral("imageView")));
    if (!imageView_)
        fatal(QStringLiteral("EmptyViewPlaceholder: imageView is not an image view"));
    // A missing outlet and one of the wrong type both stop the program here, before any method can
    // use the pointer.
    message_ = qobject_cast<kit::TextField*>(requiredOutlet(QStringLiteral("message")));
    if (!message_)
        fatal(QStringLiteral("EmptyViewPlaceholder: message is not a text field"));
}

void EmptyViewPlaceholder::setMessage(const QString& text)
{
    message_->setStringValue(text);
    message_->setHidden(text.isEmpty());
    fitMessage();
}

void EmptyViewPlaceholder::resizeEvent(QResizeEvent* event)
{
    AbstractView::resizeEvent(event);
    fitMessage();
}

void EmptyViewPlaceholder::fitMessage()
{
    constexpr int readableWidth = 460;
    const QWidget* content = message_->parentWidget();
    const QMargins margins = content && content->layout() ? content->layout()->contentsMargins() : QMargins();
    // With side margins of 40, a width of 600 leaves 520 and the column stays at 460; a width of
    // 300 gives 220. The lower bound of 1 covers a view narrower than its margins.
    const int available = std::max(1, width() - margins.left() - margins.right());
    const int column = std::min(readableWidth, available);
    // The height depends on the wrapped width, so the column is settled first and both are fixed
    // together.
    message_->setFixedSize(column, message_->heightForWidth(column));
}

QString EmptyViewPlaceholder::imageName(Mode mode)
{
    switch (mode) {
    case Mode::explore: return QStringLiteral("explore_empty");
    case Mode::collection: return QStringLiteral("collection_empty");
    case Mode::category: return QStringLiteral("category_empty");
    case Mode::roll: return QStringLiteral("roll_empty");
    case Mode::profile: return QStringLiteral("profile_empty");
    case Mode::library: return QStringLiteral("library_empty");
    }
    return {};
}

void EmptyViewPlaceholder::setMode(std::optional<Mode> mode)
{
    mode_ = mode;
    // Clearing the mode leaves the last picture in place.
    if (!mode)
        return;
    const QIcon image = kit::imageNamed(imageName(*mode));
    // Each mode needs its image in the resources; a missing one stops the program instead of
    // showing a blank screen.
    if (image.isNull())
        fatal(QStringLiteral("Missing image %1").arg(imageName(*mode)));
    imageView_->setImage(image);
}

} // namespace velora
