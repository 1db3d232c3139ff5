#pragma once

#include "data/Network/NetworkServiceProtocol.h"

#include "Networking/Provider.h"
#include "dispatch/ConcurrentQueue.h"
#include "rx/Scheduler.h"

#include <memory>

namespace velora {

// The network service over the catalogue provider. Responses are decoded, and every event is
// delivered, on the concurrent mapping queue, so answers of different requests decode in
// parallel and off the main thread.
class VeloraNetworkService final : public NetworkServiceProtocol {
public:
    // `provider` is shared with the rest of the program.
    explicit VeloraNetworkService(std::shared_ptr<Provider> provider);

    Events<Section> section(const QString& id) const override;
    Events<Category> category(const QString& id) const override;
    Events<Collection> collection(const QString& id) const override;
    Events<Image> image(const QString& id) const override;
    Events<std::vector<Section>> sections() const override;
    Events<std::vector<PreviewSegment>> categories() const override;
    Events<std::vector<Collection>> favorites() const override;
    Events<Collection> like(bool liked, const QString& clnId) const override;
    Events<Collection> like(bool liked, const QString& clnId, const QSet<QString>& imgIds) const override;
    Events<Collection> like(const QString& clnId, const QSet<QString>& insertIds,
                            const QSet<QString>& deleteIds) const override;

private:
    template <class T>
    Events<T> request(const Velora& target) const;

    std::shared_ptr<Provider> provider_;
    std::shared_ptr<dispatch::ConcurrentQueue> workingQueue_;
    rx::SchedulerPtr mapping_;
};

} // namespace velora
