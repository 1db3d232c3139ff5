/*
 * Turns an image id and a collection id into the streams a preview shows: the list of items, the
 * current one and its two neighbours. A new id or a new list goes through pick() to the current
 * item, and the current item goes with the list through neighborItems(). While the animating flag
 * is true no new current item gets through, so the neighbours are worked out from the one held.
 * The constructor does all the wiring, including the back button's image and visibility, and sends
 * one tracker message.
 */
#include "ImagePreviewViewModel.h"

#include "Analytics/TrackerService.h"
#include "Analytics/TrackerServiceProtocol.h"
#include "Preferences/Preferences.h"
#include "Preferences/RxPreferences.h"
#include "Service/DIProtocol.h"
#include "UI/Appearance.h"
#include "data/Repository/RepositoryProtocol.h"
#include "kit/Image.h"
#include "player/ScreenMonitorProtocol.h"
#include "rx/Rx.h"

namespace velora {

namespace {

using ItemPtr = ImagePreviewViewModel::ItemPtr;

// Only an absent token counts as missing; one that is present but empty gives false. Repeats are
// dropped before the mapping, so swapping one token for another emits false a second time.
rx::Observable<bool> tokenMissing(DIProtocol& services)
{
    return services.preferences()->reactive()->token().asObservable()
        .distinctUntilChanged()
        .map([](const std::optional<QString>& token) { return !token.has_value(); });
}

// The mapping keeps a reference to the container, so `services` has to outlive the subscriptions
// to the result. Each list that arrives makes new item objects, which is why items are compared by
// id and not by pointer.
rx::Observable<std::vector<ItemPtr>> loadItems(const QString& clnId, const rx::Observable<QString>& idSource,
                                               ImagePreviewMode mode, DIProtocol& services)
{
    // Failures stay inside the repository's stream as events; only the values make items.
    return services.repository()->collection(clnId, false, rx::Observable<rx::Unit>::empty())
        .filter([](const rx::Event<Collection>& event) { return event.isNext(); })
        .map([idSource, mode, &services](const rx::Event<Collection>& event) {
            const Collection& collection = event.element();
            const int count = int(collection.images().size());
            std::vector<ItemPtr> items;
            items.reserve(std::size_t(count));
            // The items share one id source, and each gets its index with the total: three images
            // give 0, 1 and 2, each with 3.
            for (int index = 0; index < count; ++index)
                items.push_back(std::make_shared<ImagePreviewItem>(collection.images()[std::size_t(index)], collection,
                                                                   index, count, idSource, mode, services));
            return items;
        });
}

} // namespace

ItemPtr ImagePreviewViewModel::pick(const std::vector<ItemPtr>& items, const QString& id)
{
    for (const auto& item : items)
        if (item->id() == id)
            return item;
    // An unknown id falls back to the first image. The empty check comes first because front()
    // needs at least one item.
    return items.empty() ? nullptr : items.front();
}

// The list is a ring: with items A, B, C and A current, the left neighbour is C and the right one
// B. With two items both neighbours are the other item, and with one item both are the item
// itself.
ImagePreviewViewModel::Neighbors ImagePreviewViewModel::neighborItems(const std::vector<ItemPtr>& items,
                                                                      const ItemPtr& current)
{
    if (!current || items.empty())
        return {};
    // The index stays 0 when the current item is not in the list, as can happen when a new list
    // arrives during a slide. The neighbours are then those of the first item, the same one pick()
    // falls back to.
    std::size_t index = 0;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i]->id() == current->id()) {
            index = i;
            break;
        }
    const auto& left = index == 0 ? items.back() : items[index - 1];
    const auto& right = index + 1 == items.size() ? items.front() : items[index + 1];
    return {left, right};
}

// Members are initialised in the order of their declaration, so the id and animating subjects must
// stay declared before the items and the current item, which are built from them.
ImagePreviewViewModel::ImagePreviewViewModel(QString imgId, QString clnId, Mode mode, DIProtocol& services)
    : services_(services)
    , imgIdSubject_(imgId)
    , clnId_(std::move(clnId))
    , fullscreen_(mode == Mode::fullscreen)
    , favoriteHidden_(tokenMissing(services), true)
    , items_(loadItems(clnId_, imgIdSubject_.asObservable(), mode, services), {})
    , screens_(rx::Observable<QList<desktop::Screen>>::deferred([monitor = services.screenMonitor()] {
        // Being deferred, this reads the screens at each subscription, so a late subscriber starts
        // from the screens of that moment and then gets the changes.
        return monitor->screensChanges().startWith(monitor->screens());
    }))
    , currentItem_(rx::combineLatest(imgIdSubject_.asObservable(), items_.asObservable(),
                                     [](const QString& id, const std::vector<ItemPtr>& items) { return pick(items, id); })
                       // A pick made during a slide is dropped for good; the next id or list picks again.
                       .withLatestFrom(animatingSubject_.asObservable(),
                                       [](const ItemPtr& item, bool animating) { return std::make_pair(item, animating); })
                       .filter([](const std::pair<ItemPtr, bool>& pick) { return !pick.second; })
                       .map([](const std::pair<ItemPtr, bool>& pick) { return pick.first; }),
                   nullptr)
    , neighborItems_(rx::combineLatest(items_.asObservable(), currentItem_.asObservable(),
                                       [](const std::vector<ItemPtr>& items, const ItemPtr& current) {
                                           return neighborItems(items, current);
                                       }),
                     Neighbors{})
    , animatingPipe_{animatingSubject_.asObserver(), animatingSubject_.asObservable()}
{
    auto appearance = services.appearance();
    displayed_.asObservable()
        .subscribe([appearance](const rx::Unit&) { appearance->backImage().accept(kit::imageNamed(QStringLiteral("Close"))); })
        .disposed(disposeBag_);
    // The last event wins: after a request to show the button, leaving the screen hides it again.
    // The visibility subject starts with false, so the button is hidden as soon as this is
    // subscribed.
    rx::merge(std::vector<rx::Observable<bool>>{
                  backButtonVisibility_.asObservable(),
                  undisplayed_.asObservable().map([](const rx::Unit&) { return false; })})
        .subscribe(appearance->backVisibility().asObserver())
        .disposed(disposeBag_);

    // The image id was copied into its subject and can still be read here; the collection id was
    // moved from, so it is read through the member.
    if (fullscreen_)
        services.tracker()->send(TrackerService::ImagePreview{clnId_, imgId, false});
    else
        services.tracker()->send(TrackerService::SmallImagePreview{clnId_, imgId, false});
}

ImagePreviewViewModel::~ImagePreviewViewModel() = default;

} // namespace velora
