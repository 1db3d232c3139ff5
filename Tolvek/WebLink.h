#pragma once

#include <QMap>
#include <QString>
#include <QUrl>
#include <optional>

// Links to the maker's site: every one goes through the link-redirect endpoint with the
// action naming the destination and parameters identifying product, version, user, system
// and languages.
namespace velora::url {

using Params = QMap<QString, QString>;

// product, version, userName, os and lang; read afresh on every call.
Params defaultParams();

// The redirect link for `action`: `defaultParams()` with "action" set, then `params`, which
// override any entry of the same key ("action" too). Keys and values are percent-encoded
// except for commas, so a space, "&", "=", "#" or "+" in them can neither break the link nor
// add parameters. Nothing when the text is no valid URL.
std::optional<QUrl> build(const QString& action, const Params& params = {});
// As above over the given defaults.
std::optional<QUrl> build(const QString& action, const Params& params, const Params& defaults);

} // namespace velora::url
