#pragma once

#include <QString>
#include <utility>

namespace velora {

// Stand-in: carries only what its screen was opened for; no data is loaded yet.
class CategoryListViewModel {
public:
    CategoryListViewModel() = default;

    // What the screen shows until it is built.
    QString title() const { return QStringLiteral("CategoryList"); }
};

} // namespace velora
