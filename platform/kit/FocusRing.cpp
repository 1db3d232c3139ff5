#include "FocusRing.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace velora::kit {

namespace {

// Puts a ring on the view as it takes the focus, and takes it away as the focus leaves.
class FocusRingWatcher : public QObject {
public:
    explicit FocusRingWatcher(QWidget& view) : QObject(&view)
    {
        setObjectName(QStringLiteral("velora.kit.focusRingWatcher"));
        view.installEventFilter(this);
        if (view.hasFocus())
            ring(view);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != parent())
            return false;
        auto& view = *static_cast<QWidget*>(watched);
        if (event->type() == QEvent::FocusIn && static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason)
            ring(view);
        else if (event->type() == QEvent::FocusOut || event->type() == QEvent::FocusIn)
            delete ring_;
        return false;
    }

private:
    void ring(QWidget& view)
    {
        if (!ring_ && view.parentWidget())
            ring_ = new FocusRing(view);
    }

    QPointer<FocusRing> ring_;
};

} // namespace

void showFocusRing(QWidget& view)
{
    if (!view.findChild<QObject*>(QStringLiteral("velora.kit.focusRingWatcher"), Qt::FindDirectChildrenOnly))
        new FocusRingWatcher(view);
}

FocusRing::FocusRing(QWidget& view) : QFocusFrame(view.parentWidget()), view_(&view)
{
    setObjectName(QStringLiteral("focusRing"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    view.installEventFilter(this);
    connect(&view, &QObject::destroyed, this, &QObject::deleteLater);
    follow();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
        case QEvent::ZOrderChange:
            follow();
            break;
        default:
            break;
        }
    }
    return false;
}

void FocusRing::follow()
{
    if (!view_ || !view_->parentWidget()) {
        hide();
        return;
    }
    if (parentWidget() != view_->parentWidget())
        setParent(view_->parentWidget());
    setGeometry(view_->geometry().adjusted(-outset, -outset, outset, outset));
    raise();
    setVisible(view_->isVisible());
}

void FocusRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect()).adjusted(width / 2.0, width / 2.0, -width / 2.0, -width / 2.0);
    painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), width));
    painter.drawRoundedRect(outer, 4, 4);
    painter.setPen(QPen(QColor(255, 255, 255, 220), 1));
    painter.drawRoundedRect(outer.adjusted(width / 2.0 + 0.5, width / 2.0 + 0.5, -width / 2.0 - 0.5, -width / 2.0 - 0.5), 3, 3);
}

} // namespace velora::kit
