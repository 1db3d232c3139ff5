#pragma once

#include "foundation/DefaultsStore.h"
#include "foundation/HttpClient.h"
#include "rx/DisposeBag.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace velora {

// Lets the maker change configuration values without a release: fetches a property list (at
// most 1 MiB) and stores its entries in the defaults. Only configuration keys are taken, those
// with a registered fallback, and each only with its fallback's type: the file can neither
// replace the account token nor switch itself to the debug file. Each entry refused prints one
// console line naming its key, never its value.
class RemoteConfig {
public:
    enum class Target { production, development };
    static QString rawValue(Target target);
    static std::optional<Target> targetFromRawValue(const QString& rawValue);

    // The defaults flag that selects the debug file.
    static const QString debugModeKey;
    // The defaults key of the server's scheme, host and port; the built-in https endpoint
    // when unset.
    static const QString baseUrlKey;
    static const QUrl defaultBaseUrl;

    RemoteConfig(std::shared_ptr<DefaultsStore> defaults, std::shared_ptr<HttpClient> client);

    // Starts a refresh and returns at once. `completion`, when given, learns on the main thread
    // whether the file was fetched, read and applied. A refresh still running when this object
    // goes away is cancelled.
    void updateConfigurationFile(std::function<void(bool)> completion = {});

private:
    QUrl fileUrl() const;
    // False, with the console line, when the answer is not a usable file.
    bool apply(const HttpResponse& response);

    std::shared_ptr<DefaultsStore> defaults_;
    std::shared_ptr<HttpClient> client_;
    rx::DisposeBag bag_;
};

} // namespace velora
