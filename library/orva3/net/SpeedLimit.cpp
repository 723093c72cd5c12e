#include "orva3/net/SpeedLimit.h"

#include <algorithm>

namespace orva3::net {

void SpeedLimit::set(int downloadKiB, int uploadKiB, int serverKiB) {
    download_.store(std::max(downloadKiB, 0));
    upload_.store(std::max(uploadKiB, 0));
    server_.store(std::max(serverKiB, 0));
}

}  // namespace orva3::net
