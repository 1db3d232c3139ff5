#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

namespace velora::kit {

class SharingService;

// Hears what a service does with the items.
class SharingServiceDelegate {
public:
    virtual ~SharingServiceDelegate() = default;
    virtual void willShareItems(SharingService&, const QList<QVariant>& /*items*/) {}
    virtual void didShareItems(SharingService&, const QList<QVariant>& /*items*/) {}
};

// One way to share items: a title and image for the picker, and what it does.
class SharingService {
public:
    enum class Name { ComposeEmail, OpenInBrowser };
    using Handler = std::function<void()>;
    // Why a service could not share, in words for the user.
    struct Failure {
        QString text;
        QString detail;
    };

    SharingService(const QString& title, const QIcon& image, const QIcon& alternateImage, Handler handler);
    // The services the platform offers by name: "Email" writes a mail through the user's mail
    // program, the subject and the items (as text) filled in; "Open in Browser" opens the first
    // web link among the items (a URL or a text holding one) in the user's browser. Each fails
    // where the desktop has no program to take its link.
    static std::shared_ptr<SharingService> named(Name name);

    const QString& title() const { return title_; }
    const QIcon& image() const { return image_; }
    const QIcon& alternateImage() const { return alternateImage_; }
    const QString& subject() const { return subject_; }
    void setSubject(const QString& subject) { subject_ = subject; }
    // Not owned.
    SharingServiceDelegate* delegate() const { return delegate_; }
    void setDelegate(SharingServiceDelegate* delegate) { delegate_ = delegate; }

    bool canPerform(const QList<QVariant>& items) const;
    // Nothing when the items were shared.
    std::optional<Failure> perform(const QList<QVariant>& items);

private:
    using Action = std::function<std::optional<Failure>(SharingService&, const QList<QVariant>&)>;

    QString title_;
    QIcon image_;
    QIcon alternateImage_;
    Handler handler_;
    Action action_;   // a platform service's own work
    QString subject_;
    SharingServiceDelegate* delegate_ = nullptr;
};

} // namespace velora::kit
