#pragma once

#include "foundation/Date.h"
#include "foundation/Error.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <mutex>
#include <optional>

namespace velora {

// A value the store refuses: a type it cannot keep, or a non-finite number.
class DefaultsError : public Error {
public:
    using Error::Error;
};

// The user's typed key-value settings, kept with their types in one JSON file.
//
// Kept types: bool, qint64, double, QString, Date, QByteArray, and QVariantList / QVariantMap of
// these. Smaller integer types are widened to qint64 on the way in.
// Safe to use from any thread; every write replaces the file atomically before it returns.
class DefaultsStore : public QObject {
    Q_OBJECT
public:
    // The process-wide store, $XDG_CONFIG_HOME/Velora/defaults.json, opened on first use.
    static std::shared_ptr<DefaultsStore> standard();

    // Opens `filePath`; a missing file is an empty store. A file this version cannot read is
    // moved aside to `<filePath>.unreadable-<time>` and the store starts empty; one of a newer
    // format is read as far as it can be and never written: changes live for the session.
    // Either case prints one console line.
    explicit DefaultsStore(QString filePath);

    const QString& filePath() const { return filePath_; }

    // Fallbacks read while a key has no stored value; held in memory only, never written.
    void registerDefaults(const QVariantMap& fallbacks);
    QVariant registeredValue(const QString& key) const;

    // The stored value, else the registered fallback, else an invalid QVariant.
    QVariant object(const QString& key) const;

    // The value as `T`: the stored value when it has that type, else the registered fallback
    // when that has it, else none. A double reading accepts an integer too.
    template<class T>
    std::optional<T> value(const QString& key) const;

    bool boolean(const QString& key) const { return value<bool>(key).value_or(false); }
    qint64 integer(const QString& key) const { return value<qint64>(key).value_or(0); }
    double real(const QString& key) const { return value<double>(key).value_or(0.0); }

    // Stores `value`, replacing what was there; an invalid QVariant removes the key.
    // Throws DefaultsError for a value of a type the store does not keep.
    void setObject(const QString& key, const QVariant& value);
    void removeObject(const QString& key) { setObject(key, QVariant()); }

Q_SIGNALS:
    // After each write of `key`, on the thread that wrote it.
    void changed(const QString& key);

private:
    std::optional<QVariant> typed(const QString& key, int typeId) const;
    void load();
    void setAside(const QString& reason);
    void save() const;

    const QString filePath_;
    mutable std::mutex mutex_;
    QVariantMap stored_;
    QVariantMap registered_;
    bool readOnly_ = false;
};

template<class T>
std::optional<T> DefaultsStore::value(const QString& key) const
{
    const auto found = typed(key, QMetaType::fromType<T>().id());
    if (!found)
        return std::nullopt;
    return found->template value<T>();
}

} // namespace velora
