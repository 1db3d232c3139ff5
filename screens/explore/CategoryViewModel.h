#pragma once

#include <QString>
#include <utility>

namespace velora {

// Stand-in: carries only what its screen was opened for; no data is loaded yet.
class CategoryViewModel {
public:
    explicit CategoryViewModel(QString id) : id_(std::move(id)) {}

    const QString& id() const { return id_; }
    // What the screen shows until it is built.
    QString title() const { return QStringLiteral("Category %1").arg(id_); }

private:
    QString id_;
};

} // namespace velora
