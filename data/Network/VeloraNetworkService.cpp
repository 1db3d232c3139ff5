/*
 * Answers the catalogue calls by sending typed requests through one provider. The public methods
 * just choose a target and a result type and pass them to request(), which builds the stream:
 * send, switch to the mapping queue, decode, wrap as events, share. A call builds a new stream, so
 * a request is shared by the subscribers of one returned stream and not between two calls with the
 * same id.
 */
#include "data/Network/VeloraNetworkService.h"

#include "Networking/Map.h"
#include "rx/Schedulers.h"

namespace velora {

// The queue must exist before the scheduler that wraps it; this holds because workingQueue_ is
// declared ahead of mapping_ in the class.
VeloraNetworkService::VeloraNetworkService(std::shared_ptr<Provider> provider)
    : provider_(std::move(provider)),
      workingQueue_(std::make_shared<dispatch::ConcurrentQueue>("com.oxlune.velora.network.mapping")),
      mapping_(rx::Schedulers::concurrent(workingQueue_))
{
}

template <class T>
NetworkServiceProtocol::Events<T> VeloraNetworkService::request(const Velora& target) const
{
    // The order matters: observeOn comes before map so that decoding runs on the queue,
    // materialize comes after map so that decoding errors become events too, and share comes last
    // so that subscribers do not each decode the answer.
    return map<T>(provider_->request(target).observeOn(mapping_)).materialize().share(1);
}

NetworkServiceProtocol::Events<Section> VeloraNetworkService::section(const QString& id) const
{
    return request<Section>(Velora::section(id));
}

NetworkServiceProtocol::Events<Category> VeloraNetworkService::category(const QString& id) const
{
    return request<Category>(Velora::category(id));
}

NetworkServiceProtocol::Events<Collection> VeloraNetworkService::collection(const QString& id) const
{
    return request<Collection>(Velora::collection(id));
}

NetworkServiceProtocol::Events<Image> VeloraNetworkService::image(const QString& id) const
{
    return request<Image>(Velora::image(id));
}

NetworkServiceProtocol::Events<std::vector<Section>> VeloraNetworkService::sections() const
{
    return request<std::vector<Section>>(Velora::sections());
}

NetworkServiceProtocol::Events<std::vector<PreviewSegment>> VeloraNetworkService::categories() const
{
    return request<std::vector<PreviewSegment>>(Velora::categories());
}

NetworkServiceProtocol::Events<std::vector<Collection>> VeloraNetworkService::favorites() const
{
    return request<std::vector<Collection>>(Velora::favorites());
}

NetworkServiceProtocol::Events<Collection> VeloraNetworkService::like(bool liked, const QString& clnId) const
{
    return request<Collection>(liked ? Velora::like(clnId) : Velora::unlike(clnId));
}

NetworkServiceProtocol::Events<Collection> VeloraNetworkService::like(bool liked, const QString& clnId,
                                                                      const QSet<QString>& imgIds) const
{
    // With liked true, ids {a, b} become the insertIds and nothing is deleted; with false they
    // become the deleteIds.
    return liked ? like(clnId, imgIds, {}) : like(clnId, {}, imgIds);
}

NetworkServiceProtocol::Events<Collection> VeloraNetworkService::like(const QString& clnId,
                                                                      const QSet<QString>& insertIds,
                                                                      const QSet<QString>& deleteIds) const
{
    return request<Collection>(Velora::editLikes(clnId, insertIds, deleteIds));
}

} // namespace velora
