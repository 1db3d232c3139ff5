/*
 * Maps names, qualified by a bundle, to factories that build a nib's objects or a storyboard's
 * controller. Registration and lookup join the names into the same key, and registering a key
 * again replaces its factory. A factory runs only when a nib is instantiated or a controller is
 * asked for. A name that was not registered beforehand gives an empty answer.
 */
#include "Nib.h"

namespace velora::kit {

namespace {
// Bundle names never contain a line break, so the joined key is unambiguous.
QString key(const QString& bundle, const QString& name)
{
    return bundle + QLatin1Char('\n') + name;
}
QString sceneKey(const QString& bundle, const QString& storyboard, const QString& identifier)
{
    return key(bundle, storyboard) + QLatin1Char('\n') + identifier;
}
} // namespace

const QString& mainBundle()
{
    static const QString name = QStringLiteral("main");
    return name;
}

Nib::Nib(QString name, QString bundle, Factory factory)
    : name_(std::move(name)), bundle_(std::move(bundle)), factory_(std::move(factory))
{
}

QList<QObject*> Nib::instantiate(QObject* owner) const
{
    // The factory must not be empty, as calling an empty std::function throws.
    return factory_(owner);
}

NibRegistry& NibRegistry::shared()
{
    // Made on first use, so static initialisers can register whatever order they run in.
    static NibRegistry registry;
    return registry;
}

void NibRegistry::registerNib(const QString& name, Nib::Factory factory, const QString& bundle)
{
    nibs_.insert(key(bundle, name), std::move(factory));
}

std::optional<Nib> NibRegistry::nib(const QString& name, const QString& bundle) const
{
    const auto found = nibs_.constFind(key(bundle, name));
    if (found == nibs_.constEnd())
        return std::nullopt;
    // The nib holds its own copy of the factory, so a later registration under the same name does
    // not change it.
    return Nib(name, bundle, *found);
}

void NibRegistry::registerScene(const QString& storyboard, const QString& identifier, SceneFactory factory,
                                const QString& bundle)
{
    scenes_.insert(sceneKey(bundle, storyboard, identifier), std::move(factory));
}

std::shared_ptr<QObject> NibRegistry::instantiateController(const QString& storyboard, const QString& identifier,
                                                            const QString& bundle) const
{
    const auto found = scenes_.constFind(sceneKey(bundle, storyboard, identifier));
    // The factory is called for each request, so it decides whether controllers are new or shared.
    return found == scenes_.constEnd() ? nullptr : (*found)();
}

} // namespace velora::kit
