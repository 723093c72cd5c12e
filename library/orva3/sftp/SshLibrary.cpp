#include "orva3/sftp/SshLibrary.h"

#include <libssh/libssh.h>

#include <mutex>

namespace orva3::sftp {

void SshLibrary::start()
{
    static std::once_flag started;
    std::call_once(started, [] { ssh_init(); });
}

}  // namespace orva3::sftp
