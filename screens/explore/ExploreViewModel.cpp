/*
 * Turns the repository's catalogue into section and item models and sends the user's choices to
 * the router. Refresh requests and reachability reports are merged into one stream that drives the
 * repository; the resulting elements_ feeds both the section driver and the placeholder state.
 * Models are built anew for each delivered catalogue and carry their own segments and routes, so
 * choosing an entry needs no lookup in the current list.
 */
#include "ExploreViewModel.h"

#include "data/Repository/EventOperators.h"
#include "data/Repository/RepositoryProtocol.h"
#include "foundation/Reachability.h"
#include "navigation/RouterProtocol.h"
#include "screens/explore/ComponentModels.h"
#include "screens/explore/EventValues.h"
#include "screens/explore/SegmentRoute.h"

#include <algorithm>

namespace velora {

ExploreViewModel::ItemViewModel::ItemViewModel(ComponentModel componentModel, PreviewSegment segment,
                                               std::shared_ptr<RouterProtocol> router)
    : componentModel_(std::move(componentModel)), segment_(std::move(segment)), router_(std::move(router))
{
}

void ExploreViewModel::ItemViewModel::didSelectItem() const
{
    // Without a router a choice does nothing.
    if (!router_)
        return;
    router_->moveNext().onNext(segmentRoute(segment_));
}

namespace {

std::vector<ExploreViewModel::ItemViewModel> makeItems(const Section& section, const ExploreServices& services)
{
    std::vector<ExploreViewModel::ItemViewModel> items;
    items.reserve(section.segments().size());
    for (const PreviewSegment& segment : section.segments())
        items.emplace_back(velora::componentModel(segment, services.fotrel), segment, services.router);
    return items;
}

Route titleRoute(const Section& section)
{
    const auto& segments = section.segments();
    // all_of is true for an empty range, so emptiness is tested first; otherwise a section without
    // previews would open the category list. Two categories lead to that list, while a category
    // next to a collection, or no preview at all, leads to the section's own screen.
    const bool categoriesOnly = !segments.empty() && std::all_of(segments.begin(), segments.end(), [](const PreviewSegment& segment) {
        return segment.type() == SegmentType::category;
    });
    return categoriesOnly ? Route::categories() : Route::section(section.id());
}

} // namespace

// The free function needs the velora:: prefix because the member componentModel() would hide it
// here.
ExploreViewModel::SectionViewModel::SectionViewModel(const Section& section, const ExploreServices& services)
    : items_(makeItems(section, services))
    , style_(section.style())
    , componentModel_(velora::componentModel(section, services.fotrel))
    , titleRoute_(titleRoute(section))
    , router_(services.router)
{
}

void ExploreViewModel::SectionViewModel::didSelectTitle() const
{
    if (router_)
        router_->moveNext().onNext(titleRoute_);
}

ExploreViewModel::ExploreViewModel() : ExploreViewModel(ExploreServices::shared()) {}

namespace {

rx::Observable<std::vector<Section>> sectionsOf(const ExploreServices& services, const rx::PublishSubject<rx::Unit>& refresh)
{
    // Read here, once: a network reachable at creation forces a download on each new connection.
    const bool reachableNow = services.reachability->isReachable();
    // Reports of false ask for nothing. Starting online, losing the network and regaining it makes
    // two requests; starting offline makes none until true is reported.
    const auto reachable = trigger(services.reachability->changes().startWith(reachableNow), [](bool flag) { return flag; });
    const auto force = rx::merge(refresh.asObservable(), reachable);
    return nextValues(services.repository->sections(force));
}

} // namespace

// The parameter is moved into services_ first, so the later initialisers must read the member.
// elements_ needs services_ and refresh_, and sections_ needs elements_, so the declaration order
// in the class matters. The lambda copies the services and does not capture the view model.
ExploreViewModel::ExploreViewModel(ExploreServices services)
    : services_(std::move(services))
    , elements_(sectionsOf(services_, refresh_))
    , sections_(rx::asDriver(elements_.map([services = services_](const std::vector<Section>& sections) {
                                 std::vector<SectionViewModel> models;
                                 models.reserve(sections.size());
                                 for (const Section& section : sections)
                                     models.emplace_back(section, services);
                                 return models;
                             }),
                             std::vector<SectionViewModel>{}))
{
}

rx::Driver<bool> ExploreViewModel::isPlaceholderHidden() const
{
    // The leading true keeps the placeholder from flashing up before the first catalogue arrives.
    // After that an empty list gives false and any other gives true; should the stream fail, the
    // fallback false shows the placeholder.
    return rx::asDriver(elements_.map([](const std::vector<Section>& sections) { return !sections.empty(); }).startWith(true),
                        false);
}

} // namespace velora
