#pragma once

#include "Compendo/ComponentModel.h"
#include "Model/PreviewSegment.h"
#include "Networking/Response.h"
#include "Networking/Velora.h"
#include "Rivulo/ContainerSubject.h"
#include "ScreenServices.h"
#include "UI/GridViewModel.h"
#include "rx/AnyObserver.h"
#include "rx/DisposeBag.h"
#include "rx/Observable.h"
#include "rx/PublishSubject.h"
#include "rx/Unit.h"

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velora {

// The search screen: each query that stays 0.2 s becomes one catalogue search (a newer one drops
// the answer of the older), the collections found become the grid, and a status drives the
// intro laid over it. Settled queries that stay 1 s more are reported to analytics.
class SearchViewModel {
public:
    // What the intro overlay shows: the query as it arrives, and the status.
    struct IntroViewModel {
        // `failed`: the last search got no usable answer; it runs again at `tryAgain`, when the
        // catalogue can be reached again, and a later query searches anew.
        enum class SearchStatus { success, loading, notFound, failed };

        rx::Observable<QString> searchQuery;
        rx::Observable<SearchStatus> searchStatus;
        // Runs a failed search again; does nothing otherwise.
        rx::AnyObserver<rx::Unit> tryAgain;
        // Why the last search failed (failureWords), given before its `failed` status.
        rx::Observable<QString> failure;
    };
    using SearchStatus = IntroViewModel::SearchStatus;

    // One collection or category found.
    class ItemViewModel : public GridElementViewModel {
    public:
        ItemViewModel(PreviewSegment segment, const ScreenServices& services);

        const PreviewSegment& segment() const { return segment_; }
        // Made on the first read.
        const ComponentModel& componentModel() const;

    private:
        PreviewSegment segment_;
        std::shared_ptr<Fotrel> fotrel_;
        mutable std::optional<ComponentModel> componentModel_;
        rx::DisposeBag disposeBag_;
    };
    using Element = ItemViewModel;
    using Items = std::vector<std::shared_ptr<ItemViewModel>>;

    static constexpr std::chrono::milliseconds settleTime{200};
    static constexpr std::chrono::milliseconds trackingTime{1000};

    // How a catalogue request is made: the container's API client by default.
    using Requester = std::function<rx::Observable<Response>(const Velora&)>;

    explicit SearchViewModel(QString searchQuery);
    SearchViewModel(QString searchQuery, ScreenServices services);
    SearchViewModel(QString searchQuery, ScreenServices services, Requester request);

    rx::AnyObserver<rx::Unit> displayed() const { return displayed_.asObserver(); }
    // Where new queries go.
    rx::AnyObserver<QString> searchQuery() const { return searchQuery_.asObserver(); }
    // The latest query first, then each new one at once.
    rx::Observable<QString> searchQueryValue() const { return searchQuery_.asObservable(); }
    rx::Observable<bool> introHidden() const;
    rx::Observable<Items> items() const;
    const IntroViewModel& intro() const { return intro_; }

private:
    ScreenServices services_;
    ContainerSubject<std::vector<PreviewSegment>> segments_;
    ContainerSubject<SearchStatus> status_{SearchStatus::loading};
    ContainerSubject<QString> searchQuery_;
    ContainerSubject<QString> failure_;
    rx::PublishSubject<rx::Unit> displayed_;
    rx::PublishSubject<rx::Unit> tryAgain_;
    IntroViewModel intro_;
    rx::DisposeBag disposeBag_;
};

} // namespace velora
