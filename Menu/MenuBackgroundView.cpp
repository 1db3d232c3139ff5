/*
 * Keeps the backdrop's children and its outline in step with its size. The constructor, a change
 * of content and each resize all end in layout(), which stretches the line and the content over
 * the view and renders a new mask image. That image is painted at device resolution, so its
 * rounded corners stay sharp on scaled screens.
 */
#include "MenuBackgroundView.h"

#include "kit/Color.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace velora {

namespace {

// Paints one device pixel's height of the tertiary label colour at its top.
class TopLine final : public QWidget {
public:
    // The line lies over the content, so clicks on it must pass through.
    explicit TopLine(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // At a ratio of 2 this fills 0.5 of the widget's one logical pixel.
        painter.fillRect(QRectF(0, 0, width(), 1.0 / devicePixelRatioF()), kit::tertiaryLabelColor());
    }
};

// The fill's shape at the view's size: the bottom corners rounded, the top ones square.
QIcon shapeOf(const QSize& size, double scale)
{
    QPixmap pixmap(size * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double r = MenuBackgroundView::cornerRadius;
    QPainterPath path;
    // The rectangle starts r above the pixmap, so its upper arcs fall outside: at height 100 it
    // spans -5 to 100.
    path.addRoundedRect(QRectF(0, -r, size.width(), size.height() + r), r, r);
    painter.fillPath(path, Qt::black);
    painter.end();
    return QIcon(pixmap);
}

} // namespace

MenuBackgroundView::MenuBackgroundView(const QRect& frame, QWidget* parent)
    : kit::VisualEffectView(parent), lineView_(new TopLine(this))
{
    setMaterial(Material::Light);
    setState(State::Active);
    setBlendingMode(BlendingMode::BehindWindow);
    setGeometry(frame);
    // Qt holds back the resize event of a hidden widget, so the first layout is made here.
    layout();
}

void MenuBackgroundView::setContentView(QWidget* view)
{
    // The old view is detached, not deleted, and has no parent to delete it afterwards.
    if (contentView_ && contentView_ != view)
        contentView_->setParent(nullptr);
    contentView_ = view;
    if (view) {
        view->setParent(this);
        // setParent() hides a widget, so it has to be shown again.
        view->show();
    }
    lineView_->raise();
    layout();
}

void MenuBackgroundView::resizeEvent(QResizeEvent* event)
{
    kit::VisualEffectView::resizeEvent(event);
    layout();
}

void MenuBackgroundView::layout()
{
    lineView_->setGeometry(0, 0, width(), 1);
    if (contentView_)
        contentView_->setGeometry(rect());
    if (!size().isEmpty())
        setMaskImage(shapeOf(size(), devicePixelRatioF()));
}

} // namespace velora
