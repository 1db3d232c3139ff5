/*
 * Builds a view from a nib during construction. The nib calls back into setOutlet(), and the
 * outlet named "view" is then adopted, pinned and shown. Subclasses can fetch their outlets as
 * soon as this base constructor returns.
 */
#include "AbstractView.h"

#include "CommonViewNibs.h"

#include "foundation/Fatal.h"
#include "kit/EdgePins.h"
#include "kit/Layer.h"
#include "kit/Nib.h"
#include "kit/NibLoading.h"

namespace velora {

AbstractView::AbstractView(const QMetaObject& type, QWidget* parent) : QWidget(parent)
{
    // The common views' nibs live in this library: whoever shows one needs them in place.
    registerCommonViewNibs();
    commonInit(type);
}

void AbstractView::setOutlet(const QString& name, QWidget* view)
{
    outlets_.insert(name, view);
}

QWidget* AbstractView::requiredOutlet(const QString& name) const
{
    // Outlets are held weakly, so a widget destroyed since it was connected counts as missing too.
    QWidget* outlet = outlets_.value(name);
    if (!outlet)
        fatal(QStringLiteral("%1 has no outlet %2").arg(objectName().isEmpty() ? metaObject()->className() : objectName(), name));
    return outlet;
}

void AbstractView::commonInit(const QMetaObject& type)
{
    const QString name = kit::unqualifiedClassName(type);
    const auto nib = kit::NibRegistry::shared().nib(name);
    if (!nib)
        fatal(QStringLiteral("Could not load the nib named %1").arg(name));
    const QList<QObject*> objects = nib->instantiate(this);
    view_ = outlets_.value(QStringLiteral("view"));
    // Adopt the content before the loop below, which deletes every top-level object still without
    // a parent.
    if (view_)
        view_->setParent(this);
    for (QObject* object : objects)
        if (!object->parent())
            delete object;
    if (!view_)
        fatal(QStringLiteral("The nib named %1 connects no view").arg(name));
    kit::EdgePins::pin(*view_);
    kit::Layer::backing(*view_);
    // Qt hides a widget when its parent changes, so it must be shown again.
    view_->show();
}

} // namespace velora
