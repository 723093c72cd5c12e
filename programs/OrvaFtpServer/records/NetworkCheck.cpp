#include "NetworkCheck.h"

#include <arpa/inet.h>

namespace NetworkCheck {

bool isPort(int value)
{
    return value >= PORT_MIN && value <= PORT_MAX;
}

bool isLimit(int value)
{
    return value >= 0 && value <= LIMIT_MAX;
}

bool isPassiveAddress(const std::string& text)
{
    if (text.empty()) return true;
    in_addr address{};
    // inet_pton takes the dotted-decimal form only: no octal, no short forms.
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

void keepUsable(DataNetwork& settings)
{
    const DataNetwork defaults;
    const int first = settings.getPassivePortFirst();
    const int last = settings.getPassivePortLast();
    if (!isPort(first) || !isPort(last) || first > last) {
        settings.setPassivePortFirst(defaults.getPassivePortFirst());
        settings.setPassivePortLast(defaults.getPassivePortLast());
    }
    if (!isPassiveAddress(settings.getPassiveAddress())) settings.setPassiveAddress(defaults.getPassiveAddress());
    if (!isLimit(settings.getDownloadLimit())) settings.setDownloadLimit(0);
    if (!isLimit(settings.getUploadLimit())) settings.setUploadLimit(0);
    if (!isLimit(settings.getServerLimit())) settings.setServerLimit(0);
    if (!isPort(settings.getImplicitTlsPort())) settings.setImplicitTlsPort(defaults.getImplicitTlsPort());
}

}  // namespace NetworkCheck
