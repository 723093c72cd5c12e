#pragma once
// SFTP's answer to a fault, in one place: every storage fault (and every
// refusal of the policy) becomes the status code version 3 has for it and
// the message clients print beside it. Version 3 has no code for a taken
// name or a full disk: those are SSH_FX_FAILURE with their words. The quota
// is the account's policy: permission denied, as its other refusals, so
// that a client stops instead of retrying, its words saying which. A site's
// store that could not be asked for the quota's room is no refusal: a
// failure, its words saying the store cannot be reached.
#include <cstdint>

#include "orva3/storage/Fault.h"

namespace orva3::sftp {

struct SftpStatus {
    std::uint32_t code;
    const char* message;

    // The status of a storage fault (NONE: SSH_FX_OK).
    static SftpStatus of(storage::Fault fault);
    // A request the account's policy (its operations, its folder rules)
    // or a failure rule refuses.
    static SftpStatus refused();
    // An upload past the account's quota.
    static SftpStatus quota();
    // An upload whose room in the quota could not be asked of the site's
    // store (Fault::UNAVAILABLE).
    static SftpStatus storeUnavailable();
    // A handle the session never gave out, or gave for another kind.
    static SftpStatus badHandle();
    // A session that holds as many handles as it may.
    static SftpStatus tooManyHandles();
    // A request the server does not serve.
    static SftpStatus unsupported();
    // A new entry's name the storage cannot hold, or one with a control
    // character (no client's listing or terminal is driven by a name).
    static SftpStatus badName();
    // A request whose fields do not read as its type's.
    static SftpStatus badMessage();
    // A request about a link made or changed: the server makes none and
    // shows none as a link (they are followed inside the home).
    static SftpStatus noLinks();
    static SftpStatus ok();
    static SftpStatus endOfFile();
};

}  // namespace orva3::sftp
