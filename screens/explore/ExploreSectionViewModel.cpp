/*
 * Turns one section, looked up by id, into three drivers for a screen: title, picture and preview
 * items. Each driver makes its own request through sectionOf, so the three may emit at different
 * moments. The callbacks capture copies of the service pointers and not the view model. The
 * displayed input takes no part in this data path and only goes to showBackOnAppearance.
 */
#include "ExploreSectionViewModel.h"

#include "Fotrel/Fotrel.h"
#include "Fotrel/NetworkImageRequest.h"
#include "data/Repository/RepositoryProtocol.h"
#include "navigation/RouterProtocol.h"
#include "rx/Rx.h"
#include "screens/explore/BackOnAppearance.h"
#include "screens/explore/EventValues.h"
#include "screens/explore/SegmentRoute.h"

namespace velora {

void ExploreSectionItemViewModel::didSelectItem() const
{
    // Without a router the choice is dropped silently.
    if (router)
        router->moveNext().onNext(segmentRoute(segment));
}

ExploreSectionViewModel::ExploreSectionViewModel(QString id) : ExploreSectionViewModel(std::move(id), ExploreServices::shared()) {}

namespace {

rx::Observable<Section> sectionOf(const QString& id, const ExploreServices& services)
{
    // The last argument is a stream that ends without a value, so this screen never sends the
    // repository an event through it.
    return nextValues(services.repository->section(id, false, rx::Observable<rx::Unit>::empty()));
}

} // namespace

ExploreSectionViewModel::ExploreSectionViewModel(QString id, ExploreServices services)
    : title_(rx::asDriver(sectionOf(id, services).map([](const Section& section) { return section.title(); }),
                          std::optional<QString>()))
    // Only the latest version's picture counts, and a failed load shows none.
    , image_(rx::asDriver(sectionOf(id, services).flatMapLatest([fotrel = services.fotrel](const Section& section) {
                              // The empty image is sent at once, so it also replaces a picture
                              // left from an earlier version of the section.
                              if (!fotrel || !section.thumbnail())
                                  return rx::Observable<QImage>::just(QImage());
                              // The error is caught on the inner stream. Caught after
                              // flatMapLatest instead, one failed load would end the outer stream
                              // and later versions could not bring a new picture.
                              return fotrel->run(std::make_shared<NetworkImageRequest>(section.thumbnail()))
                                  .catchErrorJustReturn(QImage());
                          }),
                          QImage()))
    , items_(rx::asDriver(sectionOf(id, services).map([fotrel = services.fotrel,
                                                       router = services.router](const Section& section) {
                              std::vector<ItemViewModel> items;
                              for (const PreviewSegment& segment : section.segments()) {
                                  // Stays empty without an image service; the item is still listed
                                  // with its title.
                                  std::optional<ManagedImageRequest> request;
                                  if (fotrel)
                                      request = fotrel->managed(std::make_shared<NetworkImageRequest>(segment.thumbnail()));
                                  items.push_back({request, segment.title(), section.style(), segment, router});
                              }
                              return items;
                          }),
                          std::vector<ItemViewModel>{}))
{
    // Members are destroyed in reverse order of declaration, so disposeBag_ ends this subscription
    // before displayed_ goes away.
    showBackOnAppearance(displayed_.asObservable(), services.appearance).disposed(disposeBag_);
}

} // namespace velora
