#pragma once

#include "rx/AnyObserver.h"
#include "rx/BehaviorRelay.h"
#include "rx/Observable.h"

#include <QString>

namespace velora {

// Stand-in: keeps the query it searches for; the results are missing.
class SearchViewModel {
public:
    explicit SearchViewModel(QString searchQuery) : searchQuery_(std::move(searchQuery)) {}

    rx::AnyObserver<QString> searchQuery() const { return searchQuery_.asObserver(); }
    // The query now, then every new one.
    rx::Observable<QString> searchQueryValue() const { return searchQuery_.asObservable(); }

private:
    rx::BehaviorRelay<QString> searchQuery_;
};

} // namespace velora
