#pragma once

#include "Analytics/TrackerService.h"
#include "kit/SharingServicePicker.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <map>
#include <memory>
#include <optional>
#include <variant>

class QWidget;

namespace velora {

class TrackerServiceProtocol;

// What a screen shares of one collection or of one image within a collection: a message, a
// public link, the picker with "Copy Link" first, and one `share` event per choice.
class SharingSource final : public kit::SharingServicePickerDelegate {
public:
    struct Content {
        // Names an entity in a link: the slug when there is one, else the id.
        struct Identity {
            QString id;
            std::optional<QString> slug;
        };
        struct Cln {
            Identity cln;
        };
        struct Img {
            Identity img;
            Identity cln;
        };

        static Content cln(Identity collection) { return Content{Cln{std::move(collection)}}; }
        static Content img(Identity image, Identity collection)
        {
            return Content{Img{std::move(image), std::move(collection)}};
        }

        std::variant<Cln, Img> value;
    };

    SharingSource(Content content, TrackerService::Source source, std::shared_ptr<TrackerServiceProtocol> client);
    ~SharingSource() override;

    const Content& content() const { return content_; }
    TrackerService::Source source() const { return source_; }

    // A new picker over [message, link text], not yet shown. A `delegate` is handed to the
    // service chosen in this picker.
    std::unique_ptr<kit::SharingServicePicker> sharingPicker(std::shared_ptr<kit::SharingServiceDelegate> delegate = {});
    // What every share button does: a new picker, owned by the button (replacing the one it held
    // before), opened below it.
    kit::SharingServicePicker* showPicker(QWidget* shareButton);

    QString body() const;
    QUrl link() const;

    QList<std::shared_ptr<kit::SharingService>> sharingServicesForItems(
        kit::SharingServicePicker& picker, const QList<QVariant>& items,
        QList<std::shared_ptr<kit::SharingService>> proposed) override;
    kit::SharingServiceDelegate* delegateForSharingService(kit::SharingServicePicker& picker,
                                                           kit::SharingService& service) override;
    void didChooseSharingService(kit::SharingServicePicker& picker, kit::SharingService* service) override;

private:
    std::shared_ptr<kit::SharingService> makeCopyLink() const;

    Content content_;
    std::shared_ptr<TrackerServiceProtocol> client_;
    TrackerService::Source source_;
    std::map<const kit::SharingServicePicker*, std::shared_ptr<kit::SharingServiceDelegate>> delegates_;
    // Ends the connections that forget a picker destroyed before it reported.
    QObject guard_;
};

} // namespace velora
