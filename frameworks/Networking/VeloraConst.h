#pragma once

#include <QString>
#include <QUrl>

namespace velora {

// Where the catalogue service lives and the addresses derived from it.
struct ApiTarget {
    QString rawValue;  // "local" for the default address, "custom" for VELORA_CATALOGUE_URL
    QUrl baseUrl;      // ends with a slash
    QString sharePath; // public links to shared collections and images
    QString loginPath; // the account site
};

struct VeloraConst {
    // The local catalogue server's default address.
    static QUrl defaultBaseUrl();
    // From VELORA_CATALOGUE_URL when it holds an http or https URL, else the default; read
    // once per call so tests can change the variable.
    static ApiTarget target();
};

} // namespace velora
