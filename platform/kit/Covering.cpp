#include "Covering.h"

#include <QEvent>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace velora::kit {

namespace {

class Cover : public QObject {
public:
    explicit Cover(QWidget& overlay) : QObject(&overlay), overlay_(overlay)
    {
        setObjectName(QStringLiteral("velora.kit.cover"));
        overlay.installEventFilter(this);
        if (overlay.isVisible())
            cover();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &overlay_)
            return false;
        switch (event->type()) {
        case QEvent::Hide:
        case QEvent::ParentAboutToChange:
            uncover();
            break;
        case QEvent::Show:
        case QEvent::ParentChange:
        case QEvent::Move:
        case QEvent::Resize:
            // Laid out after it showed, it covers what lies under it then.
            uncover();
            if (overlay_.isVisible())
                cover();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void cover()
    {
        QWidget* parent = overlay_.parentWidget();
        if (!parent)
            return;
        for (QObject* child : parent->children()) {
            if (child == &overlay_)
                break;  // the views above it are seen
            auto* beneath = qobject_cast<QWidget*>(child);
            if (beneath && !beneath->isWindow() && beneath->isEnabled() && beneath->geometry().intersects(overlay_.geometry())) {
                beneath->setEnabled(false);
                covered_ << beneath;
            }
        }
    }

    void uncover()
    {
        for (const QPointer<QWidget>& beneath : std::as_const(covered_))
            if (beneath)
                beneath->setEnabled(true);
        covered_.clear();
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
