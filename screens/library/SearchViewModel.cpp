/*
 * Turns typed text into searches and the answers into grid items and one status. Text passes two
 * timers: the first lets a search start, the second reports it to analytics. An answer takes one
 * of two paths: results go into segments_, from which the status is derived, while a failure sets
 * its reason and then the status directly. A retry joins the same path as typed text, so it also
 * goes through loading. The searching is wired in the constructor, and only when the services it
 * needs are present.
 */
#include "SearchViewModel.h"

#include "Analytics/TrackerServiceProtocol.h"
#include "Model/SearchResult.h"
#include "Networking/FailureWords.h"
#include "Networking/Map.h"
#include "Networking/Provider.h"
#include "UI/Appearance.h"
#include "foundation/Reachability.h"
#include "kit/Image.h"
#include "navigation/RouterProtocol.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"
#include "screens/explore/ComponentModels.h"
#include "screens/explore/SegmentRoute.h"

#include <variant>

namespace velora {

SearchViewModel::ItemViewModel::ItemViewModel(PreviewSegment segment, const ScreenServices& services)
    : segment_(std::move(segment)), fotrel_(services.fotrel)
{
    if (!services.router)
        return;
    // The lambda holds a copy of the segment, so it needs no pointer back to the item.
    selected()
        .asObservable()
        .map([segment = segment_](rx::Unit) { return segmentRoute(segment); })
        .subscribe(services.router->moveNext())
        .disposed(disposeBag_);
}

const ComponentModel& SearchViewModel::ItemViewModel::componentModel() const
{
    if (!componentModel_)
        componentModel_ = velora::componentModel(segment_, fotrel_);
    return *componentModel_;
}

SearchViewModel::SearchViewModel(QString searchQuery) : SearchViewModel(std::move(searchQuery), ScreenServices::container()) {}

// `services` is copied and not moved, because the next argument still reads its api. No api gives
// an empty requester, which turns searching off.
SearchViewModel::SearchViewModel(QString searchQuery, ScreenServices services)
    : SearchViewModel(std::move(searchQuery), services,
                      services.api ? Requester([api = services.api](const Velora& target) { return api->request(target); })
                                   : Requester())
{
}

// intro_ is made from the subjects, so it must stay declared after them in the class.
SearchViewModel::SearchViewModel(QString searchQuery, ScreenServices services, Requester request)
    : services_(std::move(services))
    , searchQuery_(std::move(searchQuery))
    , intro_{searchQuery_.asObservable(), status_.asObservable(), tryAgain_.asObserver(), failure_.asObservable()}
{
    if (!services_.appearance)
        return;
    // The screen closes whether or not it can search.
    const QIcon close = kit::imageNamed(QStringLiteral("Close"));
    const auto backImage = services_.appearance->backImage();
    backImage.accept(close);
    displayed_.asObservable()
        .subscribe([backImage, close](rx::Unit) { backImage.accept(close); })
        .disposed(disposeBag_);
    // Without a requester or a tracker the status stays at its starting value, `loading`.
    if (!request || !services_.tracker)
        return;

    // With "ca" at 0 ms and "cat" at 150 ms, just "cat" settles, at 350 ms. share() lets the
    // tracking and the searches use one common timer. Empty text settles too.
    const auto settled = searchQuery_.asObservable().debounce(settleTime, rx::Schedulers::main()).share();

    // Empty text is dropped before the second timer, so clearing the field does not cancel a
    // report already waiting.
    settled.filter([](const QString& text) { return !text.isEmpty(); })
        .debounce(trackingTime, rx::Schedulers::main())
        .subscribe([tracker = services_.tracker](const QString& text) { tracker->send(TrackerService::Search{text}); })
        .disposed(disposeBag_);

    // A failed search runs again, on its own once the catalogue can be reached again, as the other
    // screens load again then.
    const auto reachableAgain = services_.reachability
        ? services_.reachability->changes().filter([](bool up) { return up; }).map([](bool) { return rx::Unit{}; })
        : rx::Observable<rx::Unit>::never();
    // Retries count only while failed, and they use the last settled text, not one still being
    // typed.
    const auto again = rx::merge(tryAgain_.asObservable(), reachableAgain)
                           .withLatestFrom(status_.asObservable())
                           .filter([](SearchStatus status) { return status == SearchStatus::failed; })
                           .withLatestFrom(settled);
    const auto searches = rx::merge(settled, again).share();

    // Loading comes before the request starts, so an answer given at once is not overwritten.
    searches.subscribe([status = status_](const QString&) { status.onNext(SearchStatus::loading); })
        .disposed(disposeBag_);

    // Each request fails on its own: the failure becomes a status and later queries still search.
    using Answer = std::variant<std::vector<PreviewSegment>, QString>;
    searches
        .flatMapLatest([request = std::move(request)](const QString& text) {
            return map<SearchResult>(request(Velora::search(text)))
                .map([](const SearchResult& result) { return Answer(result.segments()); })
                .catchError([](std::exception_ptr error) { return rx::Observable<Answer>::just(Answer(failureWords(error))); });
        })
        .subscribe([segments = segments_, status = status_, failure = failure_](const Answer& answer) {
            // Success leaves the status to the segments_ subscription below. A failure leaves
            // segments_ untouched, so the earlier items stay under the intro.
            if (const auto* found = std::get_if<std::vector<PreviewSegment>>(&answer)) {
                segments.onNext(*found);
                return;
            }
            failure.onNext(std::get<QString>(answer));
            status.onNext(SearchStatus::failed);
        })
        .disposed(disposeBag_);

    segments_.asObservable()
        .subscribe([status = status_](const std::vector<PreviewSegment>& found) {
            status.onNext(found.empty() ? SearchStatus::notFound : SearchStatus::success);
        })
        .disposed(disposeBag_);
}

rx::Observable<bool> SearchViewModel::introHidden() const
{
    // `notFound` counts as not hidden, so the overlay covers an empty grid as well.
    return status_.asObservable().map([](SearchStatus status) { return status == SearchStatus::success; });
}

rx::Observable<SearchViewModel::Items> SearchViewModel::items() const
{
    return segments_.asObservable().map([services = services_](const std::vector<PreviewSegment>& found) {
        Items items;
        for (const auto& segment : found)
            items.push_back(std::make_shared<ItemViewModel>(segment, services));
        return items;
    });
}

} // namespace velora
