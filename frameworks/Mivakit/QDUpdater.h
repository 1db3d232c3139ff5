#pragma once

#include <QObject>
#include <QPointer>

#include <QMessageBox>

namespace velora {

// Updates come with the system's packages: an interactive check says so.
class QDUpdater : public QObject {
    Q_OBJECT
public:
    static const QString packageManagerMessage;

    QDUpdater() = default;
    ~QDUpdater() override;

    bool automaticallyChecksForUpdates() const { return automaticallyChecks_; }
    void setAutomaticallyChecksForUpdates(bool checks) { automaticallyChecks_ = checks; }

    // Shows the message, at most one at a time; the sender may be absent.
    Q_INVOKABLE void checkForUpdates(QObject* sender);
    QMessageBox* message() const { return message_; }

private:
    bool automaticallyChecks_ = false;
    QPointer<QMessageBox> message_;
};

} // namespace velora
