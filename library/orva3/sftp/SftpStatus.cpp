#include "orva3/sftp/SftpStatus.h"

#include <libssh/libssh.h>
#include <libssh/sftp.h>

namespace orva3::sftp {

SftpStatus SftpStatus::of(storage::Fault fault)
{
    using storage::Fault;
    switch (fault) {
    case Fault::NONE:
        return ok();
    case Fault::NOT_FOUND:
        return {SSH_FX_NO_SUCH_FILE, "No such file"};
    case Fault::DENIED:
        return {SSH_FX_PERMISSION_DENIED, "Permission denied"};
    case Fault::EXISTS:
        return {SSH_FX_FAILURE, "File exists"};
    case Fault::NOT_A_FOLDER:
        return {SSH_FX_FAILURE, "Not a directory"};
    case Fault::IS_A_FOLDER:
        return {SSH_FX_FAILURE, "Is a directory"};
    case Fault::NOT_EMPTY:
        return {SSH_FX_FAILURE, "Directory not empty"};
    case Fault::IN_USE:
        return {SSH_FX_FAILURE, "File in use by another upload"};
    case Fault::FULL:
        return {SSH_FX_FAILURE, "No space left on device"};
    case Fault::LIMIT:
        return quota();
    case Fault::UNAVAILABLE:
        return storeUnavailable();
    case Fault::BAD_NAME:
        return badName();
    case Fault::INVALID:
        // As OpenSSH's server answers EINVAL.
        return badMessage();
    case Fault::UNSUPPORTED:
        return unsupported();
    case Fault::FAILED:
        break;
    }
    return {SSH_FX_FAILURE, "Failure"};
}

SftpStatus SftpStatus::refused() { return {SSH_FX_PERMISSION_DENIED, "Permission denied"}; }

SftpStatus SftpStatus::quota() { return {SSH_FX_PERMISSION_DENIED, "Quota exceeded"}; }

SftpStatus SftpStatus::storeUnavailable() { return {SSH_FX_FAILURE, "The store cannot be reached"}; }

SftpStatus SftpStatus::badHandle() { return {SSH_FX_FAILURE, "Invalid handle"}; }

SftpStatus SftpStatus::tooManyHandles() { return {SSH_FX_FAILURE, "Too many open handles"}; }

SftpStatus SftpStatus::unsupported() { return {SSH_FX_OP_UNSUPPORTED, "Operation unsupported"}; }

SftpStatus SftpStatus::badName() { return {SSH_FX_FAILURE, "Name not allowed"}; }

SftpStatus SftpStatus::badMessage() { return {SSH_FX_BAD_MESSAGE, "Bad message"}; }

SftpStatus SftpStatus::noLinks() { return {SSH_FX_PERMISSION_DENIED, "Links are not made here"}; }

SftpStatus SftpStatus::ok() { return {SSH_FX_OK, "Success"}; }

SftpStatus SftpStatus::endOfFile() { return {SSH_FX_EOF, "End of file"}; }

}  // namespace orva3::sftp
