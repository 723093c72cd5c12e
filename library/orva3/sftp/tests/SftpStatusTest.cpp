// SftpStatus: what a client reads of a write that the quota's room refused.
// A full quota is the account's policy (permission denied, the client
// stops); a site's store that could not be asked for the room is a failure
// whose words say so, never "Quota exceeded".
#include "orva3/sftp/SftpStatus.h"

#include <gtest/gtest.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <string>

namespace orva3::sftp {
namespace {

TEST(SftpStatus, AFullQuotaAndAStoreThatCannotBeAskedAreToldApart)
{
    const struct {
        storage::Fault fault;
        std::uint32_t code;
        const char* message;
    } cases[] = {
        {storage::Fault::NONE, SSH_FX_OK, "Success"},
        {storage::Fault::LIMIT, SSH_FX_PERMISSION_DENIED, "Quota exceeded"},
        {storage::Fault::UNAVAILABLE, SSH_FX_FAILURE, "The store cannot be reached"},
    };
    for (const auto& c : cases) {
        const SftpStatus status = SftpStatus::of(c.fault);
        EXPECT_EQ(c.code, status.code) << storage::faultName(c.fault);
        EXPECT_EQ(std::string(c.message), status.message) << storage::faultName(c.fault);
    }
    EXPECT_EQ(SftpStatus::of(storage::Fault::UNAVAILABLE).code, SftpStatus::storeUnavailable().code);
    EXPECT_EQ(SftpStatus::of(storage::Fault::LIMIT).code, SftpStatus::quota().code);
}

}  // namespace
}  // namespace orva3::sftp
