#pragma once

#include <QString>
#include <utility>

namespace velora {

// Stand-in: carries only what its screen was opened for; no data is loaded yet.
class CollectionViewModel {
public:
    explicit CollectionViewModel(QString clnId) : clnId_(std::move(clnId)) {}

    const QString& clnId() const { return clnId_; }
    // What the screen shows until it is built.
    QString title() const { return QStringLiteral("Collection %1").arg(clnId_); }

private:
    QString clnId_;
};

} // namespace velora
