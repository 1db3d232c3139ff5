#include "ExploreSectionTitleLink.h"

#include "kit/Accessibility.h"
#include "kit/ClickGestureRecognizer.h"
#include "kit/TextField.h"
#include "rx/Rx.h"

#include <QFontMetricsF>
#include <QMouseEvent>

namespace velora {

namespace {
// The label draws its text a little in from its left edge.
constexpr double textSlack = 4;
} // namespace

ExploreSectionTitleLink::ExploreSectionTitleLink(kit::TextField& title)
    : QObject(&title), title_(&title), recognizer_(new kit::ClickGestureRecognizer)
{
    recognizer_->attach(title);
    // The title heads its section: a reader entering the section hears which it is, and may
    // still press it to open the section whole.
    kit::setAccessibilityRole(title, QAccessible::Heading);
    title.setMouseTracking(true);
    title.installEventFilter(this);
}

rx::Observable<rx::Unit> ExploreSectionTitleLink::clicks() const
{
    QPointer<const ExploreSectionTitleLink> self(this);
    return recognizer_->clicks().filter([self](rx::Unit) { return self && self->overText(self->recognizer_->location()); });
}

bool ExploreSectionTitleLink::overText(const QPointF& point) const
{
    if (!title_ || title_->stringValue().isEmpty())
        return false;
    const double width = QFontMetricsF(title_->font()).horizontalAdvance(title_->stringValue()) + textSlack;
    return point.x() >= 0 && point.x() <= width && point.y() >= 0 && point.y() <= title_->height();
}

bool ExploreSectionTitleLink::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == title_ && (event->type() == QEvent::MouseMove || event->type() == QEvent::Leave)) {
        const bool over = event->type() == QEvent::MouseMove && overText(static_cast<QMouseEvent*>(event)->position());
        if (over)
            title_->setCursor(Qt::PointingHandCursor);
        else
            title_->unsetCursor();
    }
    return false;
}

} // namespace velora
