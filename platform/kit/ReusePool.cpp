/*
 * Hands out collection view items and supplementary views from stacks keyed by identifier, and
 * makes new ones when a stack runs dry. A take pops the element put back last and resets it;
 * failing that it calls the registered factory, or the nib registry when there is none, and stamps
 * the result with its key. A later put reads that stamp to find the stack. Items are held by
 * shared pointer, views only by QPointer, so a pooled view can be destroyed elsewhere while it
 * waits.
 */
#include "ReusePool.h"

#include "foundation/Fatal.h"
#include "kit/CollectionViewElement.h"
#include "kit/CollectionViewItem.h"

namespace velora::kit {

namespace {

// Views carry their pool's key, so that one the data source made itself is told apart.
constexpr char reuseKeyProperty[] = "velora.reuseKey";

// The line feed keeps kind "ab" with "c" apart from kind "a" with "bc". It also means a key is
// never empty, which putView() relies on.
QString viewKey(const QString& kind, const QString& identifier)
{
    return kind + QLatin1Char('\n') + identifier;
}

// Parentless objects other than the first item are deleted here; an object with a parent is left
// to that parent.
std::shared_ptr<CollectionViewItem> firstItemIn(const Nib& nib)
{
    std::shared_ptr<CollectionViewItem> found;
    for (QObject* object : nib.instantiate(nullptr)) {
        auto* item = qobject_cast<CollectionViewItem*>(object);
        if (!found && item)
            found.reset(item);
        else if (!object->parent())
            delete object;
    }
    return found;
}

// The same walk as firstItemIn(), but the view is returned bare and the caller has to give it an
// owner.
QWidget* firstViewIn(const Nib& nib)
{
    QWidget* found = nullptr;
    for (QObject* object : nib.instantiate(nullptr)) {
        auto* view = qobject_cast<QWidget*>(object);
        if (!found && view)
            found = view;
        else if (!object->parent())
            delete object;
    }
    return found;
}

} // namespace

void ReusePool::registerItem(ItemFactory factory, const QString& identifier)
{
    itemFactories_.insert(identifier, std::move(factory));
}

void ReusePool::registerItemNib(const Nib& nib, const QString& identifier)
{
    registerItem([nib] { return firstItemIn(nib); }, identifier);
}

void ReusePool::registerView(ViewFactory factory, const QString& kind, const QString& identifier)
{
    viewFactories_.insert(viewKey(kind, identifier), std::move(factory));
}

void ReusePool::registerViewNib(const Nib& nib, const QString& kind, const QString& identifier)
{
    registerView([nib] { return firstViewIn(nib); }, kind, identifier);
}

std::shared_ptr<CollectionViewItem> ReusePool::takeItem(const QString& identifier, bool& made)
{
    auto& pool = items_[identifier];
    made = pool.empty();
    if (!made) {
        auto item = std::move(pool.back());
        pool.pop_back();
        item->prepareForReuse();
        return item;
    }
    std::shared_ptr<CollectionViewItem> item;
    // The registration wins outright: a factory that returns null is fatal below and does not fall
    // back to the nib.
    if (const auto factory = itemFactories_.constFind(identifier); factory != itemFactories_.constEnd())
        item = (*factory)();
    else if (const auto nib = NibRegistry::shared().nib(identifier))
        item = firstItemIn(*nib);
    if (!item)
        fatal(QStringLiteral("Could not make a collection view item with identifier %1").arg(identifier));
    item->reuseIdentifier_ = identifier;
    return item;
}

QWidget* ReusePool::takeView(const QString& kind, const QString& identifier, bool& made)
{
    const QString key = viewKey(kind, identifier);
    auto& pool = views_[key];
    // Views destroyed while pooled have left null pointers behind. A stack of a live view under
    // two dead ones gives the live one on the third pop.
    while (!pool.empty()) {
        QPointer<QWidget> view = pool.back();
        pool.pop_back();
        if (!view)
            continue;
        // A plain widget that is no CollectionViewElement is reused as it was left.
        if (auto* element = dynamic_cast<CollectionViewElement*>(view.data()))
            element->prepareForReuse();
        made = false;
        return view;
    }
    QWidget* view = nullptr;
    if (const auto factory = viewFactories_.constFind(key); factory != viewFactories_.constEnd())
        view = (*factory)();
    else if (const auto nib = NibRegistry::shared().nib(identifier))
        view = firstViewIn(*nib);
    if (!view)
        fatal(QStringLiteral("Could not make a supplementary view of kind %1 with identifier %2").arg(kind, identifier));
    view->setProperty(reuseKeyProperty, key);
    made = true;
    return view;
}

void ReusePool::putItem(std::shared_ptr<CollectionViewItem> item)
{
    if (!item->reuseIdentifier().isEmpty())
        items_[item->reuseIdentifier()].push_back(std::move(item));
}

void ReusePool::putView(QWidget* view)
{
    // An unset property reads as an empty string, which marks a view that takeView() did not make.
    const QString key = view->property(reuseKeyProperty).toString();
    if (key.isEmpty())
        view->deleteLater();
    else
        views_[key].push_back(view);
}

} // namespace velora::kit
