/*
 * Plain values, one type per command, joined in one variant so that a receiver selects by type and
 * finds just the fields of that command. Nothing is validated here; ids, modes and the interval
 * travel as given.
 */
#pragma once

#include "Model/PlayerMode.h"
#include "Model/RotateMode.h"
#include "player/PictureLoaderProtocol.h"
#include "player/Result.h"

#include <QString>
#include <QVariantMap>
#include <optional>
#include <variant>

namespace velora {

// What the player is asked to do; the variant's index is the command's position. `meta` names
// where a user action came from ("source").
namespace command {
// As the first alternative, this is what a default-constructed Command holds, with null ids and
// empty meta.
struct Set {
    QString dspId;
    QString clnId;
    QString imgId;
    QVariantMap meta;
};
struct AppendPlural {
    QString clnId;
    // Unset is a third state beside true and false. Testing the optional itself asks only whether
    // a value is present, so a stored false passes that test too.
    std::optional<bool> liked;
    QVariantMap meta;
};
struct RemovePlural {
    QString clnId;
    std::optional<bool> liked;
    QVariantMap meta;
};
struct AppendSingle {
    QString clnId;
    QString imgId;
    QVariantMap meta;
};
struct RemoveSingle {
    QString clnId;
    QString imgId;
    QVariantMap meta;
};
struct UpdateRotateMode {
    RotateMode mode;
};
struct UpdatePlayerMode {
    PlayerMode mode;
};
struct UpdateRotateInterval {
    double seconds;
};
struct FinishDownload {
    Result<LoadedPicture> result;
};
struct TogglePlayerStatus {
    QVariantMap meta;
};
struct NextSetOfImages {
    QVariantMap meta;
};
struct UpdateInternetStatus {};
struct UpdateScreens {};
} // namespace command

using Command = std::variant<command::Set, command::AppendPlural, command::RemovePlural, command::AppendSingle,
                             command::RemoveSingle, command::UpdateRotateMode, command::UpdatePlayerMode,
                             command::UpdateRotateInterval, command::FinishDownload, command::TogglePlayerStatus,
                             command::NextSetOfImages, command::UpdateInternetStatus, command::UpdateScreens>;

} // namespace velora
