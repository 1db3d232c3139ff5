#pragma once

#include "Model/Category.h"
#include "Model/Collection.h"
#include "Model/Image.h"
#include "Model/PreviewSegment.h"
#include "Model/Section.h"
#include "foundation/Fatal.h"
#include "rx/Event.h"
#include "rx/Observable.h"

#include <QSet>
#include <QString>
#include <type_traits>
#include <vector>

namespace velora {

// The catalogue data layer's way to the catalogue service. Every result is a shared stream of
// materialised events: a decoded value is a next event and a completion, a failure of the
// request or of the decoding an error event and a completion; the stream itself never fails.
// Late subscribers get the latest event while the request is connected; once it has ended,
// the next subscriber sends it again.
class NetworkServiceProtocol {
public:
    template <class T>
    using Events = rx::Observable<rx::Event<T>>;

    virtual ~NetworkServiceProtocol() = default;

    // One section, category, collection or image by id; any other entity type stops the program.
    template <class E>
    Events<E> entity(const QString& id) const
    {
        if constexpr (std::is_same_v<E, Section>)
            return section(id);
        else if constexpr (std::is_same_v<E, Category>)
            return category(id);
        else if constexpr (std::is_same_v<E, Collection>)
            return collection(id);
        else if constexpr (std::is_same_v<E, Image>)
            return image(id);
        else
            fatal(QStringLiteral("Not implement"));
    }

    virtual Events<Section> section(const QString& id) const = 0;
    virtual Events<Category> category(const QString& id) const = 0;
    virtual Events<Collection> collection(const QString& id) const = 0;
    virtual Events<Image> image(const QString& id) const = 0;

    virtual Events<std::vector<Section>> sections() const = 0;
    // Each category as its preview segment.
    virtual Events<std::vector<PreviewSegment>> categories() const = 0;
    virtual Events<std::vector<Collection>> favorites() const = 0;

    // Likes or unlikes every image of the collection.
    virtual Events<Collection> like(bool liked, const QString& clnId) const = 0;
    // Likes or unlikes the given images of the collection.
    virtual Events<Collection> like(bool liked, const QString& clnId, const QSet<QString>& imgIds) const = 0;
    // Likes `insertIds` and unlikes `deleteIds`; an id in both ends up not liked.
    virtual Events<Collection> like(const QString& clnId, const QSet<QString>& insertIds,
                                    const QSet<QString>& deleteIds) const = 0;
};

} // namespace velora
