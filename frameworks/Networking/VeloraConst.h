#pragma once

#include <QString>
#include <QUrl>

namespace velora {

// Where the catalogue service lives and the addresses derived from it.
struct ApiTarget {
    QString rawValue;  // "local" for the local service's address, "custom" for VELORA_CATALOGUE_URL
    QUrl baseUrl;      // ends with a slash
    QString sharePath; // public links to shared collections and images
    QString loginPath; // the account site
};

struct VeloraConst {
    // The local catalogue server's default address.
    static QUrl defaultBaseUrl();
    // Where the run command records the address of the user's own local catalogue service.
    static QString recordedAddressFile();
    // The recorded address when its file is the user's own, writable by nobody else, and names
    // plain http on this machine; else the default address.
    static QUrl localBaseUrl();
    // From VELORA_CATALOGUE_URL when it holds an https URL, or an http URL of this machine; else
    // the local service's address. Read once per call so tests can change them.
    static ApiTarget target();
};

} // namespace velora
