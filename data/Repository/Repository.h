#pragma once

#include "data/Network/NetworkServiceProtocol.h"
#include "data/Repository/RepositoryProtocol.h"
#include "data/Storage/StorageServiceProtocol.h"

#include "foundation/Reachability.h"

#include <functional>
#include <memory>

namespace velora {

// The repository over the storage service and the network service. It keeps no state of its
// own; its streams and sinks hold it weakly, and once it is gone they do nothing.
class Repository final : public RepositoryProtocol, public std::enable_shared_from_this<Repository> {
    struct Passkey {};

public:
    static std::shared_ptr<Repository> create(std::shared_ptr<StorageServiceProtocol> storage,
                                              std::shared_ptr<NetworkServiceProtocol> network,
                                              std::shared_ptr<Reachability> reachability);

    Repository(Passkey, std::shared_ptr<StorageServiceProtocol> storage, std::shared_ptr<NetworkServiceProtocol> network,
               std::shared_ptr<Reachability> reachability);

    using RepositoryProtocol::category;
    using RepositoryProtocol::collection;
    using RepositoryProtocol::section;

    Events<std::vector<Section>> sections(Signal force) const override;
    Events<std::vector<PreviewSegment>> categories(Signal force) const override;
    Events<std::vector<Collection>> favorites(Signal force) const override;
    Events<Image> image(const QString& id, bool last, Signal force) const override;
    Events<Category> category(const QString& id, bool last, Signal force) const override;
    Events<Collection> collection(const QString& id, bool last, Signal force) const override;
    Events<Section> section(const QString& id, bool last, Signal force) const override;
    rx::AnyObserver<bool> like(const QString& clnId) const override;
    rx::AnyObserver<bool> like(const QString& clnId, const QString& imgId) const override;
    rx::AnyObserver<LikeSets> likeImages(const QString& clnId) const override;
    rx::AnyObserver<LikeSets> like() const override;

protected:
    rx::Observable<bool> existsOfType(const std::type_info& type, const AnyQuery& query) const override;

private:
    // Runs inside the write job that saves one download.
    template <class T>
    using Process = std::function<void(const Repository&, const T&)>;
    template <class T>
    using Download = std::function<Events<T>(const NetworkServiceProtocol&)>;

    template <class E>
    Events<E> entity(const QString& id, bool last, std::vector<Signal> events) const;
    template <class E>
    Events<E> entityOrSegment(const QString& id, bool last, std::vector<Signal> events) const;
    // The stored copy first, else what `preview` finds (when given), then the read by id.
    template <class E>
    using Preview = std::function<std::optional<E>(const Repository&)>;
    template <class E>
    Events<E> storedFirst(const QString& id, bool last, std::vector<Signal> events, Preview<E> preview) const;
    template <class E>
    Events<std::vector<E>> entities(std::vector<Signal> events, const AnyQuery& query, Process<std::vector<E>> process,
                                    Download<std::vector<E>> download) const;
    // What follows the stored copy `stored` (none when nothing was stored) of a read by id.
    template <class E>
    Events<E> byId(const QString& id, bool last, const std::optional<E>& stored, Signal trigger) const;
    // Downloads on the accepted signals and saves each; the caller sees `live` (with the
    // downloads' failures) when given, else the downloads' own events, and every write failure.
    template <class T>
    Events<T> update(Signal trigger, Download<T> download, Process<T> process, std::optional<Events<T>> live) const;

    template <class E>
    void createOrUpdate(const std::vector<E>& entities) const;
    void process(const std::vector<Section>& sections) const;
    void process(const std::vector<PreviewSegment>& categories) const;
    void process(const std::vector<Collection>& favorites) const;

    // The repository while it exists and the network can be reached now.
    static std::shared_ptr<const Repository> reachable(const std::weak_ptr<const Repository>& weak);
    // Stores `changed` at once, then sends `request`, and stores `snapshot` back if it fails.
    void likeOptimistically(const std::vector<Image>& changed, std::vector<Image> snapshot,
                            const Events<Collection>& request) const;
    // Sends `request`, which lives until it ends, and pushes `snapshot` into `writer` if it fails.
    static void restoreOnFailure(const Events<Collection>& request, rx::AnyObserver<std::vector<Image>> writer,
                                 std::vector<Image> snapshot);
    // One write job per pushed list of images, each stored over the stored one.
    rx::AnyObserver<std::vector<Image>> imageWriter() const;
    template <class E>
    std::optional<E> storedOrNothing(const QString& id) const;

    const std::shared_ptr<StorageServiceProtocol> storage_;
    const std::shared_ptr<NetworkServiceProtocol> network_;
    const std::shared_ptr<Reachability> reachability_;
};

} // namespace velora
