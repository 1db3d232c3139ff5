/*
 * Ties a widget tree to a controller: the view is made on the first call to view(), from a nib or
 * as a plain widget, and is then owned and watched through an event filter for keys and layout
 * changes. Parents hold their children by shared pointer, and children point back with a raw
 * parent_. Showing or hiding is a pair of calls, beginAppearanceTransition() and then
 * endAppearanceTransition(), which call the view hooks and pass down to the children. The hooks
 * feed subjects that exist only once someone asks for an observable.
 */
#include "ViewController.h"

#include "foundation/Fatal.h"
#include "kit/NibLoading.h"
#include "rx/PublishSubject.h"

#include <QEvent>
#include <QKeyEvent>
#include <algorithm>

namespace velora::kit {

namespace {
// The controller deletes its view when it goes, so the link never dangles.
constexpr char kControllerProperty[] = "velora.kit.viewController";
} // namespace

struct ViewController::AppearanceSubjects {
    rx::PublishSubject<rx::Unit> willAppear;
    rx::PublishSubject<rx::Unit> didAppear;
    rx::PublishSubject<rx::Unit> willDisappear;
    rx::PublishSubject<rx::Unit> didDisappear;
};

ViewController::ViewController(const QString& nibName, const QString& nibBundle)
    : nibName_(nibName), nibBundle_(nibBundle.isEmpty() ? mainBundle() : nibBundle)
{
}

ViewController::~ViewController()
{
    if (subjects_) {
        subjects_->willAppear.onCompleted();
        subjects_->didAppear.onCompleted();
        subjects_->willDisappear.onCompleted();
        subjects_->didDisappear.onCompleted();
    }
    // A child may outlive this controller through another shared pointer, and its raw parent_ must
    // not be left pointing here.
    for (const auto& child : children_)
        child->parent_ = nullptr;
    if (view_) {
        view_->removeEventFilter(this);
        delete view_.data();
    }
}

QWidget* ViewController::view()
{
    if (!loadRequested_) {
        // Set before loading, so a loadView() that calls view() gets what is there so far and does
        // not start a second load. A view set beforehand skips both loadView() and viewDidLoad().
        loadRequested_ = true;
        if (!view_) {
            loadView();
            if (!view_)
                fatal(QStringLiteral("%1 loaded no view").arg(QLatin1String(metaObject()->className())));
            viewDidLoad();
        }
    }
    return view_;
}

void ViewController::setView(QWidget* view)
{
    // Without this check, setting the current view again would delete it and then go on using it.
    if (view == view_)
        return;
    if (view_) {
        view_->removeEventFilter(this);
        delete view_.data();
    }
    view_ = view;
    if (view_) {
        view_->installEventFilter(this);
        view_->setProperty(kControllerProperty, QVariant::fromValue<QObject*>(this));
    }
}

ViewController* ViewController::owning(const QWidget& view)
{
    return qobject_cast<ViewController*>(view.property(kControllerProperty).value<QObject*>());
}

QWidget* ViewController::initialFirstResponder()
{
    return initialFirstResponder_ ? initialFirstResponder_.data() : view();
}

void ViewController::loadView()
{
    const QString name = nibName_.isEmpty() ? unqualifiedClassName(*metaObject()) : nibName_;
    const auto nib = NibRegistry::shared().nib(name, nibBundle_);
    if (!nib) {
        // A nib named explicitly must exist; one looked up by class name may be missing, which
        // gives an empty widget.
        if (!nibName_.isEmpty())
            fatal(QStringLiteral("Could not load the nib named %1").arg(nibName_));
        setView(new QWidget);
        return;
    }
    // Top-level objects without a parent would have no owner after this, except the view, which
    // the controller holds.
    for (QObject* object : nib->instantiate(this))
        if (object != view_ && !object->parent())
            delete object;
}

void ViewController::viewDidLoad() {}
void ViewController::viewDidLayout() {}

// Without a subscriber there is nobody to tell; the subjects replay nothing.
void ViewController::viewWillAppear()
{
    // An override has to call this version, or subscribers hear nothing.
    if (subjects_)
        subjects_->willAppear.onNext({});
}

void ViewController::viewDidAppear()
{
    if (subjects_)
        subjects_->didAppear.onNext({});
}

void ViewController::viewWillDisappear()
{
    if (subjects_)
        subjects_->willDisappear.onNext({});
}

void ViewController::viewDidDisappear()
{
    if (subjects_)
        subjects_->didDisappear.onNext({});
}

ViewController::AppearanceSubjects& ViewController::subjects()
{
    if (!subjects_)
        subjects_ = std::make_unique<AppearanceSubjects>();
    return *subjects_;
}

rx::Observable<rx::Unit> ViewController::Reactive::viewWillAppear() const
{
    return controller_.subjects().willAppear.asObservable();
}

rx::Observable<rx::Unit> ViewController::Reactive::viewDidAppear() const
{
    return controller_.subjects().didAppear.asObservable();
}

rx::Observable<rx::Unit> ViewController::Reactive::viewWillDisappear() const
{
    return controller_.subjects().willDisappear.asObservable();
}

rx::Observable<rx::Unit> ViewController::Reactive::viewDidDisappear() const
{
    return controller_.subjects().didDisappear.asObservable();
}

void ViewController::addChildViewController(std::shared_ptr<ViewController> child)
{
    if (!child || child.get() == this || child->parent_ == this)
        return;
    // The parameter's own reference keeps the child alive while its old parent lets go.
    child->removeFromParentViewController();
    child->parent_ = this;
    children_.push_back(std::move(child));
}

void ViewController::removeFromParentViewController()
{
    if (!parent_)
        return;
    auto& siblings = parent_->children_;
    parent_ = nullptr;
    const auto found = std::find_if(siblings.begin(), siblings.end(),
                                    [this](const auto& child) { return child.get() == this; });
    if (found == siblings.end())
        return;
    // This may be the last reference, so it is moved out before the erase and dropped only on
    // return. The controller can be destroyed at that point, so callers without a reference must
    // not touch it afterwards.
    const auto self = std::move(*found);
    siblings.erase(found);
}

bool ViewController::hasViewInside(const ViewController& child) const
{
    // isVisibleTo() asks whether the child would show once this view does, so the answer holds
    // before the window is on screen.
    return view_ && child.view_ && view_->isAncestorOf(child.view_) && child.view_->isVisibleTo(view_);
}

void ViewController::beginAppearanceTransition(bool appearing)
{
    if (appearing) {
        if (appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared)
            return;
        // Loaded before the state changes, so viewDidLoad() comes ahead of viewWillAppear().
        view();
        appearance_ = Appearance::Appearing;
        viewWillAppear();
    } else {
        if (appearance_ == Appearance::Disappearing || appearance_ == Appearance::Disappeared)
            return;
        appearance_ = Appearance::Disappearing;
        viewWillDisappear();
    }
    // A copy, since a callback may change the children.
    const auto children = children_;
    // Appearing skips children whose view is elsewhere or hidden; disappearing goes to all of
    // them, and those already gone return at their own check.
    for (const auto& child : children)
        if (!appearing || hasViewInside(*child))
            child->beginAppearanceTransition(appearing);
}

void ViewController::endAppearanceTransition()
{
    // The state picks the hook: a begin with true, a begin with false and then one end call
    // viewDidDisappear() but not viewDidAppear(). A child that took no part returns without a
    // call.
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear();
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear();
    } else {
        return;
    }
    const auto children = children_;
    for (const auto& child : children)
        child->endAppearanceTransition();
}

void ViewController::scheduleLayout()
{
    // Several events share one call: three resizes before the event loop runs again post once.
    if (layoutScheduled_)
        return;
    layoutScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the call, so a change made inside viewDidLayout() can post another
            // round.
            layoutScheduled_ = false;
            if (view_)
                viewDidLayout();
        },
        Qt::QueuedConnection);
}

bool ViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != view_)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        // The controller answers for its root view; what it declines travels on to the view and
        // then up the widget tree.
        return deliverKey(*this, *static_cast<QKeyEvent*>(event));
    case QEvent::Resize:
    case QEvent::LayoutRequest:
        scheduleLayout();
        return false;
    default:
        return false;
    }
}

} // namespace velora::kit
