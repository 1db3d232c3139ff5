#include "Covering.h"

#include <QEvent>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace velora::kit {

namespace {

// How many covers lie over a view, kept on the view so that covers never hand back one another's.
const char* const coversKey = "velora.kit.covers";

int coversOver(const QWidget& view)
{
    return view.property(coversKey).toInt();
}

// The screen's own wish for a view is Qt's forced-disabled flag, which setEnabled() keeps: a cover
// disables without setting it, so the wish survives the cover and is followed once it goes.
void disableKeepingWish(QWidget& view)
{
    if (!view.isEnabled())
        return;
    view.setEnabled(false);
    view.setAttribute(Qt::WA_ForceDisabled, false);
}

class Cover : public QObject {
public:
    explicit Cover(QWidget& overlay) : QObject(&overlay), overlay_(overlay)
    {
        setObjectName(QStringLiteral("velora.kit.cover"));
        overlay.installEventFilter(this);
        update();
    }
    ~Cover() override { release(covered()); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &overlay_) {
            switch (event->type()) {
            case QEvent::Hide:
            case QEvent::ParentAboutToChange:
                release(covered());
                break;
            case QEvent::Show:
            case QEvent::ParentChange:
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::ZOrderChange:
                // Laid out after it showed, it covers what lies under it then.
                update();
                break;
            default:
                break;
            }
            return false;
        }
        auto* view = qobject_cast<QWidget*>(watched);
        if (!view || !covered_.contains(QPointer<QWidget>(view)))
            return false;
        if (event->type() == QEvent::EnabledChange && view->isEnabled() && coversOver(*view) > 0)
            // The screen enabled it beneath: it stays out of reach, and is enabled once uncovered.
            disableKeepingWish(*view);
        else if (event->type() == QEvent::ParentChange && view->parentWidget() != overlay_.parentWidget())
            release({view});
        return false;
    }

private:
    // The views of the parent below the overlay that it overlaps now.
    QList<QWidget*> beneath() const
    {
        QList<QWidget*> found;
        QWidget* parent = overlay_.parentWidget();
        if (!parent || !overlay_.isVisible())
            return found;
        for (QObject* child : parent->children()) {
            if (child == &overlay_)
                break;  // the views above it are seen
            auto* view = qobject_cast<QWidget*>(child);
            if (view && !view->isWindow() && view->geometry().intersects(overlay_.geometry()))
                found << view;
        }
        return found;
    }

    void update()
    {
        const QList<QWidget*> now = beneath();
        QList<QWidget*> gone;
        for (QWidget* view : covered())
            if (!now.contains(view))
                gone << view;
        release(gone);
        for (QWidget* view : now)
            if (!covered_.contains(QPointer<QWidget>(view))) {
                covered_ << view;
                view->setProperty(coversKey, coversOver(*view) + 1);
                view->installEventFilter(this);
                disableKeepingWish(*view);
            }
    }

    QList<QWidget*> covered() const
    {
        QList<QWidget*> views;
        for (const QPointer<QWidget>& view : covered_)
            if (view)
                views << view;
        return views;
    }

    void release(const QList<QWidget*>& views)
    {
        for (QWidget* view : views) {
            if (covered_.removeAll(QPointer<QWidget>(view)) == 0)
                continue;
            view->removeEventFilter(this);
            const int left = coversOver(*view) - 1;
            view->setProperty(coversKey, left > 0 ? QVariant(left) : QVariant());
            if (left <= 0 && !view->testAttribute(Qt::WA_ForceDisabled))
                view->setEnabled(true);
        }
    }

    QWidget& overlay_;
    QList<QPointer<QWidget>> covered_;
};

} // namespace

void makeCovering(QWidget& overlay)
{
    if (!overlay.findChild<QObject*>(QStringLiteral("velora.kit.cover"), Qt::FindDirectChildrenOnly))
        new Cover(overlay);
}

} // namespace velora::kit
