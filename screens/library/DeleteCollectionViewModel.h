#pragma once

#include "rx/AnyObserver.h"
#include "rx/Observable.h"
#include "rx/PublishSubject.h"
#include "rx/Unit.h"

#include <QString>

namespace velora {

// The answers of a delete confirmation: a confirmed deletion, always followed by a close, or a
// close alone. It deletes nothing itself; nothing presents it yet.
class DeleteCollectionViewModel {
public:
    struct Pipe {
        rx::AnyObserver<rx::Unit> in;
        rx::Observable<rx::Unit> out;
    };

    // The id of the collection the confirmation is about; not kept.
    explicit DeleteCollectionViewModel(const QString& id);

    Pipe pipeClosedModel() const { return {closeSubject_.asObserver(), closeSubject_.asObservable()}; }
    Pipe pipeDeletedModel() const { return {deletedSubject_.asObserver(), deletedSubject_.asObservable()}; }

private:
    rx::PublishSubject<rx::Unit> closeSubject_;
    rx::PublishSubject<rx::Unit> deletedSubject_;
};

} // namespace velora
