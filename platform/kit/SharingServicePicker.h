#pragma once

#include "kit/Menu.h"
#include "kit/RectEdge.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QVariant>
#include <memory>

class QWidget;

namespace velora::kit {

class SharingService;
class SharingServiceDelegate;
class SharingServicePicker;

class SharingServicePickerDelegate {
public:
    virtual ~SharingServicePickerDelegate() = default;
    // The services to offer; the platform's proposal by default.
    virtual QList<std::shared_ptr<SharingService>> sharingServicesForItems(
        SharingServicePicker&, const QList<QVariant>& /*items*/, QList<std::shared_ptr<SharingService>> proposed)
    {
        return proposed;
    }
    virtual SharingServiceDelegate* delegateForSharingService(SharingServicePicker&, SharingService&) { return nullptr; }
    // The chosen service, or none when the picker was dismissed.
    virtual void didChooseSharingService(SharingServicePicker&, SharingService* /*service*/) {}
};

// Offers the ways to share some items as a pop-up menu next to a rectangle of a view. A chosen
// service is told to the delegate, then performs on the items; one that fails says why in a
// message over the view's window.
class SharingServicePicker : public QObject, private MenuDelegate {
    Q_OBJECT
public:
    explicit SharingServicePicker(QList<QVariant> items);
    ~SharingServicePicker() override;

    // Not owned.
    SharingServicePickerDelegate* delegate() const { return delegate_; }
    void setDelegate(SharingServicePickerDelegate* delegate) { delegate_ = delegate; }

    // Opens at once and returns; `rect` is in `view`'s coordinates.
    void show(const QRect& rect, QWidget* view, RectEdge preferredEdge);
    void close();
    bool isShown() const;
    Menu& menu() { return menu_; }

private:
    void menuDidClose(Menu& menu) override;
    void choose(const std::shared_ptr<SharingService>& service);

    QList<QVariant> items_;
    QPointer<QWidget> view_;
    SharingServicePickerDelegate* delegate_ = nullptr;
    Menu menu_;
    QList<std::shared_ptr<SharingService>> services_;
    bool chosen_ = false;
};

} // namespace velora::kit
