#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMap>
#include <QStringList>
#include <mutex>

namespace velora::test {

// Enough of the Secret Service for a client to find the kept item locked, ask to unlock it and
// reach the keyring's prompt, which the user dismisses: the plain session, a search that finds the
// item locked when every attribute asked for is one of the item's (as a real keyring matches) and
// nothing otherwise, an Unlock that needs a prompt, and the prompt's Completed(dismissed). Each
// call is recorded by its member's name.
class DismissingSecretService final : public QDBusVirtualObject {
public:
    using Attributes = QMap<QString, QString>;

    // `item`: the attributes the locked item was kept with.
    DismissingSecretService(const QString& address, Attributes item)
        : connection_(QDBusConnection::connectToBus(address, QStringLiteral("dismissing-secrets"))), item_(std::move(item))
    {
        connection_.registerVirtualObject(QStringLiteral("/org/freedesktop/secrets"), this, QDBusConnection::SubPath);
        if (!connection_.registerService(kSecretService()))
            qFatal("DismissingSecretService: the name is taken");
    }
    ~DismissingSecretService() override
    {
        connection_.unregisterService(kSecretService());
        connection_.unregisterObject(QStringLiteral("/org/freedesktop/secrets"), QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus(QStringLiteral("dismissing-secrets"));
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        const QString member = message.member();
        {
            std::lock_guard lock(mutex_);
            calls_.append(member);
        }
        const auto paths = [](const QStringList& each) {
            QList<QDBusObjectPath> list;
            for (const QString& path : each)
                list.append(QDBusObjectPath(path));
            return QVariant::fromValue(list);
        };
        if (member == QLatin1String("OpenSession")) {
            if (message.arguments().value(0).toString() != QLatin1String("plain"))
                connection_.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
                                                          QStringLiteral("plain only")));
            else
                connection_.send(message.createReply(
                    {QVariant::fromValue(QDBusVariant(QString())), QVariant::fromValue(QDBusObjectPath(kSession))}));
        } else if (member == QLatin1String("SearchItems")) {
            Attributes asked;
            message.arguments().value(0).value<QDBusArgument>() >> asked;
            bool matches = true;
            for (auto it = asked.cbegin(); it != asked.cend(); ++it)
                matches = matches && item_.contains(it.key()) && item_.value(it.key()) == it.value();
            connection_.send(message.createReply({paths({}), paths(matches ? QStringList{kItem} : QStringList{})}));
        } else if (member == QLatin1String("Unlock")) {
            connection_.send(message.createReply({paths({}), QVariant::fromValue(QDBusObjectPath(kPrompt))}));
        } else if (member == QLatin1String("Prompt") && message.path() == kPrompt) {
            connection_.send(message.createReply());
            QDBusMessage completed =
                QDBusMessage::createSignal(kPrompt, QStringLiteral("org.freedesktop.Secret.Prompt"), QStringLiteral("Completed"));
            completed << true << QVariant::fromValue(QDBusVariant(paths({})));
            connection_.send(completed);
        } else {
            connection_.send(message.createErrorReply(QDBusError::UnknownMethod, member));
        }
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

    QStringList calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    static QString kSecretService() { return QStringLiteral("org.freedesktop.secrets"); }
    static inline const QString kSession = QStringLiteral("/org/freedesktop/secrets/session/s1");
    static inline const QString kItem = QStringLiteral("/org/freedesktop/secrets/collection/login/1");
    static inline const QString kPrompt = QStringLiteral("/org/freedesktop/secrets/prompt/p1");

    QDBusConnection connection_;
    const Attributes item_;
    mutable std::mutex mutex_;
    QStringList calls_;
};

} // namespace velora::test
