#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace velora::kit {

// The application's own resources; libraries name theirs after themselves.
const QString& mainBundle();

// An interface built in code and looked up by name, as the screens look up their nibs.
class Nib {
public:
    // Builds the objects and fills the owner's outlets (the owner may be null). Objects handed to
    // the owner are parented or adopted by it; the other top-level objects go back to the caller.
    using Factory = std::function<QList<QObject*>(QObject* owner)>;

    Nib(QString name, QString bundle, Factory factory);

    const QString& name() const { return name_; }
    const QString& bundle() const { return bundle_; }
    // Top-level objects that come back without a parent belong to the caller.
    QList<QObject*> instantiate(QObject* owner = nullptr) const;

private:
    QString name_;
    QString bundle_;
    Factory factory_;
};

// Names to nibs and storyboard scenes. A lookup that misses answers nothing and the caller
// decides what a miss means. Main thread only.
class NibRegistry {
public:
    using SceneFactory = std::function<std::shared_ptr<QObject>()>;

    static NibRegistry& shared();

    // A later registration under the same name and bundle replaces the earlier one.
    void registerNib(const QString& name, Nib::Factory factory, const QString& bundle = mainBundle());
    std::optional<Nib> nib(const QString& name, const QString& bundle = mainBundle()) const;

    void registerScene(const QString& storyboard, const QString& identifier, SceneFactory factory,
                       const QString& bundle = mainBundle());
    // A new controller of the scene, or null when the storyboard has no such scene.
    std::shared_ptr<QObject> instantiateController(const QString& storyboard, const QString& identifier,
                                                   const QString& bundle = mainBundle()) const;

private:
    NibRegistry() = default;
    QHash<QString, Nib::Factory> nibs_;
    QHash<QString, SceneFactory> scenes_;
};

} // namespace velora::kit
