#pragma once

#include "ImagePreviewItem.h"
#include "ImagePreviewMode.h"
#include "Rivulo/ContainerSubject.h"
#include "desktop/Screen.h"
#include "rx/AnyObserver.h"
#include "rx/BehaviorSubject.h"
#include "rx/DisposeBag.h"
#include "rx/Observable.h"
#include "rx/PublishSubject.h"
#include "rx/Unit.h"
#include "rx/qt/Driver.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velora {

class DIProtocol;

// The images of one collection, one of them current as the image id says, with its neighbours,
// the screens for the set-desktop buttons and the main window's back button.
class ImagePreviewViewModel {
public:
    using Mode = ImagePreviewMode;
    using Item = ImagePreviewItem;
    using ItemPtr = std::shared_ptr<Item>;
    // Left and right; none without a current item.
    using Neighbors = std::pair<ItemPtr, ItemPtr>;
    struct AnimatingPipe {
        rx::AnyObserver<bool> in;
        // The current value first.
        rx::Observable<bool> out;
    };

    ImagePreviewViewModel(QString imgId, QString clnId, Mode mode, DIProtocol& services);
    ~ImagePreviewViewModel();
    ImagePreviewViewModel(const ImagePreviewViewModel&) = delete;
    ImagePreviewViewModel& operator=(const ImagePreviewViewModel&) = delete;

    // The first item with that id, else the first; none for an empty list or while sliding.
    static ItemPtr pick(const std::vector<ItemPtr>& items, const QString& id);
    static Neighbors neighborItems(const std::vector<ItemPtr>& items, const ItemPtr& current);

    rx::AnyObserver<QString> imgId() const { return imgIdSubject_.asObserver(); }
    // The image now, then every new one.
    rx::Observable<QString> imgIdValue() const { return imgIdSubject_.asObservable(); }
    const QString& clnId() const { return clnId_; }
    bool fullscreen() const { return fullscreen_; }
    Mode mode() const { return fullscreen_ ? Mode::fullscreen : Mode::small; }

    rx::Driver<std::vector<ItemPtr>> items() const { return items_; }
    rx::Driver<ItemPtr> currentItem() const { return currentItem_; }
    rx::Driver<Neighbors> neighborItems() const { return neighborItems_; }
    rx::Driver<bool> favoriteHidden() const { return favoriteHidden_; }
    rx::Observable<QList<desktop::Screen>> screens() const { return screens_; }
    const AnimatingPipe& animatingPipe() const { return animatingPipe_; }

    rx::AnyObserver<rx::Unit> displayed() const { return displayed_.asObserver(); }
    rx::AnyObserver<rx::Unit> undisplayed() const { return undisplayed_.asObserver(); }
    rx::AnyObserver<bool> backButtonVisibility() const { return backButtonVisibility_.asObserver(); }

    // The container that the items act through.
    DIProtocol& services() const { return services_; }
    // Bindings that live as long as this view model.
    rx::DisposeBag& disposeBag() { return disposeBag_; }

private:
    DIProtocol& services_;
    ContainerSubject<QString> imgIdSubject_;
    rx::BehaviorSubject<bool> animatingSubject_{false};
    rx::PublishSubject<rx::Unit> displayed_;
    rx::PublishSubject<rx::Unit> undisplayed_;
    rx::BehaviorSubject<bool> backButtonVisibility_{false};
    QString clnId_;
    bool fullscreen_;
    rx::Driver<bool> favoriteHidden_;
    rx::Driver<std::vector<ItemPtr>> items_;
    rx::Observable<QList<desktop::Screen>> screens_;
    rx::Driver<ItemPtr> currentItem_;
    rx::Driver<Neighbors> neighborItems_;
    AnimatingPipe animatingPipe_;
    rx::DisposeBag disposeBag_;
};

} // namespace velora
