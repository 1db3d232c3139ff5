#pragma once

#include "data/Queries/QueryProtocol.h"

#include "Model/Category.h"
#include "Model/Collection.h"
#include "Model/Image.h"
#include "Model/PreviewSegment.h"
#include "Model/Section.h"
#include "rx/AnyObserver.h"
#include "rx/Event.h"
#include "rx/Observable.h"
#include "rx/Unit.h"

#include <QSet>
#include <QString>
#include <typeinfo>
#include <utility>
#include <vector>

namespace velora {

// The one gateway through which the screens read the catalogue and record likes.
//
// A read emits the stored copy at once (a list always, even empty; an entity by id only when
// one is stored) and downloads at once when nothing is stored, otherwise on each `force`
// signal: at most one download starts a second (signals inside that second start one more at
// its end), and a newer download cancels the one still in flight. Each download is saved in
// one write job. Results and failures travel as events and the stream goes on: every failed
// download or write reaches the caller once as an error event. Only a store read failing at
// subscription ends the stream with an error. The streams are shared while connected; a late
// subscriber first gets the latest event.
//
// A like changes the store first and then sends the request; a failed request puts back the
// stored state read before the change and, unless the sign-in ended with it (whose notice says
// so), posts `likeNotKeptNotification` on the default notification center, its "words" saying
// why (failureWords): the window says it. Likes pushed while the network is unreachable are dropped.
class RepositoryProtocol {
public:
    static const QString likeNotKeptNotification;

    template <class T>
    using Events = rx::Observable<rx::Event<T>>;
    using Signal = rx::Observable<rx::Unit>;
    // (ids to like, ids to unlike)
    using LikeSets = std::pair<QSet<QString>, QSet<QString>>;

    virtual ~RepositoryProtocol() = default;

    // Live: whether at least one stored entity of type E matches the query.
    template <class E>
    rx::Observable<bool> exists(const AnyQuery& query) const
    {
        return existsOfType(typeid(E), query);
    }

    // Lists deliver every later value through the live store query: a download shows when its
    // write job has changed the store.
    virtual Events<std::vector<Section>> sections(Signal force) const = 0;
    virtual Events<std::vector<PreviewSegment>> categories(Signal force) const = 0;
    virtual Events<std::vector<Collection>> favorites(Signal force) const = 0;

    // By id, after the stored copy: with `last` false the download's own events (the value and
    // its completion, or its error); with `last` true every later stored value, each download
    // showing once it is stored. A category or collection that is not stored is first shown
    // from its stored preview segment.
    virtual Events<Image> image(const QString& id, bool last, Signal force) const = 0;
    virtual Events<Category> category(const QString& id, bool last, Signal force) const = 0;
    virtual Events<Collection> collection(const QString& id, bool last, Signal force) const = 0;
    virtual Events<Section> section(const QString& id, bool last, Signal force) const = 0;

    Events<Category> category(const QString& id, Signal force) const { return category(id, false, std::move(force)); }
    Events<Collection> collection(const QString& id, Signal force) const
    {
        return collection(id, false, std::move(force));
    }
    Events<Section> section(const QString& id, Signal force) const { return section(id, false, std::move(force)); }

    // Sinks: every pushed value is handled on its own, on the pushing thread; errors and
    // completion pushed in are ignored.
    // Likes (true) or unlikes (false) every image of the collection.
    virtual rx::AnyObserver<bool> like(const QString& clnId) const = 0;
    // Likes or unlikes one image of the collection.
    virtual rx::AnyObserver<bool> like(const QString& clnId, const QString& imgId) const = 0;
    // Likes and unlikes images of one collection; an id in both sets ends up not liked.
    virtual rx::AnyObserver<LikeSets> likeImages(const QString& clnId) const = 0;
    // Likes and unlikes whole collections, one request each.
    virtual rx::AnyObserver<LikeSets> like() const = 0;

protected:
    virtual rx::Observable<bool> existsOfType(const std::type_info& type, const AnyQuery& query) const = 0;
};

} // namespace velora
