#include "FocusRing.h"

#include "kit/Color.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QImage>
#include <QFocusEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace velora::kit {

namespace {

// The colours of `image` in a band `depth` pixels wide along the inside of `frame`, where drawn.
std::vector<QColor> bandColors(const QImage& image, const QRect& frame, int depth)
{
    std::vector<QColor> colors;
    const QRect inner = frame.adjusted(depth, depth, -depth, -depth);
    for (int y = frame.top(); y <= frame.bottom(); ++y)
        for (int x = frame.left(); x <= frame.right(); ++x)
            if (!inner.contains(x, y) && image.valid(x, y))
                if (const QColor color = image.pixelColor(x, y); color.alpha() == 255)
                    colors.push_back(color);
    return colors;
}

// How well `ring` stands out from `colors`: the contrast all but the lowest twentieth reach, so
// that a few softened corner pixels do not decide.
double standingOut(const QColor& ring, const std::vector<QColor>& colors)
{
    if (colors.empty())
        return 21;
    std::vector<double> ratios;
    ratios.reserve(colors.size());
    for (const QColor& color : colors)
        ratios.push_back(contrastRatio(ring, color));
    const auto at = ratios.begin() + std::ptrdiff_t(ratios.size() / 20);
    std::nth_element(ratios.begin(), at, ratios.end());
    return *at;
}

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
    hide();
    follow();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_ || std::find(between_.begin(), between_.end(), watched) != between_.end()) {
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
    // The nearest holder with room for the whole band: a row that holds the view tightly would clip
    // the ring to one side or none. A scrolled document's viewport clips the view too, so the ring
    // goes no further.
    const auto frameIn = [this](QWidget* holder) {
        return QRect(view_->mapTo(holder, QPoint()), view_->size()).adjusted(-width, -width, width, width);
    };
    const auto clipsScrolling = [](QWidget* holder) {
        const auto* area = qobject_cast<QAbstractScrollArea*>(holder->parentWidget());
        return area && area->viewport() == holder;
    };
    QWidget* holder = view_->parentWidget();
    QList<QObject*> between;
    while (!holder->rect().contains(frameIn(holder)) && !holder->isWindow() && holder->parentWidget() &&
           !clipsScrolling(holder)) {
        between << holder;
        holder = holder->parentWidget();
    }
    if (!std::equal(between.begin(), between.end(), between_.begin(), between_.end())) {
        for (const QPointer<QObject>& passed : std::as_const(between_))
            if (passed)
                passed->removeEventFilter(this);
        between_.clear();
        for (QObject* passed : std::as_const(between)) {
            passed->installEventFilter(this);
            between_ << passed;
        }
    }
    if (parentWidget() != holder)
        setParent(holder);
    const QRect frame = frameIn(holder);
    if (frame.size() != geometry().size() || !color_.isValid()) {
        hide();
        setGeometry(frame);
        chooseColor();
    }
    setGeometry(frame);
    raise();
    setVisible(view_->isVisible());
}

void FocusRing::chooseColor()
{
    // What lies around the view and the view's own edge, as drawn now (the ring still hidden).
    QWidget* parent = parentWidget();
    std::vector<QColor> around;
    std::vector<QColor> edge;
    if (parent->isVisible()) {
        const QImage image = parent->grab(geometry()).toImage();
        around = bandColors(image, image.rect(), width);
        edge = bandColors(image, image.rect().adjusted(width, width, -width, -width), width);
    } else {
        around.push_back(parent->palette().color(QPalette::Window));
    }
    const QColor candidates[] = {palette().color(QPalette::Active, QPalette::Highlight), QColor(0x1a, 0x1a, 0x1a),
                                 QColor(Qt::white)};
    double best = -1;
    for (const QColor& candidate : candidates) {
        const double score = std::min(standingOut(candidate, around), standingOut(candidate, edge));
        if (score >= 3) {
            color_ = candidate;
            return;
        }
        if (score > best) {
            best = score;
            color_ = candidate;
        }
    }
}

void FocusRing::paintEvent(QPaintEvent*)
{
    // Square, whole pixels: every pixel of the band has the ring's colour, none a blend.
    QPainter painter(this);
    const QRect all = rect();
    const QRect inside = all.adjusted(width, width, -width, -width);
    painter.fillRect(QRect(all.left(), all.top(), all.width(), width), color_);
    painter.fillRect(QRect(all.left(), inside.bottom() + 1, all.width(), width), color_);
    painter.fillRect(QRect(all.left(), inside.top(), width, inside.height()), color_);
    painter.fillRect(QRect(inside.right() + 1, inside.top(), width, inside.height()), color_);
}

} // namespace velora::kit
