#include "AdminTotp.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "../OrvaFtpServer/qrcode/QrCode.h"
#include "../OrvaFtpServer/records/TotpKey.h"

namespace {

// The issuer an authenticator app lists the account under, as for the
// web console's administrators.
const char* const ISSUER = "ORVA-FTP";
constexpr std::size_t QUIET_ZONE = 2;
// The terminal's UTF-8 bytes themselves: the sources' execution character
// set is Shift_JIS, which has no block elements.
const char* const FULL_BLOCK = "\xE2\x96\x88";
const char* const UPPER_HALF = "\xE2\x96\x80";
const char* const LOWER_HALF = "\xE2\x96\x84";

// Two rows of modules a line, in half blocks, dark on the terminal's light
// cells: the quiet zone around it is light as a reader wants.
void drawCode(const std::vector<std::string>& rows)
{
    const std::size_t width = rows.size() + 2 * QUIET_ZONE;
    auto dark = [&rows](std::size_t y, std::size_t x) {
        if (y < QUIET_ZONE || x < QUIET_ZONE) return false;
        y -= QUIET_ZONE;
        x -= QUIET_ZONE;
        return y < rows.size() && x < rows[y].size() && rows[y][x] == '1';
    };
    for (std::size_t y = 0; y < width; y += 2) {
        std::string line;
        for (std::size_t x = 0; x < width; ++x) {
            const bool top = dark(y, x);
            const bool bottom = dark(y + 1, x);
            // Light is drawn as a block: a dark terminal shows the code as
            // its light parts, which the readers take.
            line += !top && !bottom ? FULL_BLOCK : (!top ? UPPER_HALF : (!bottom ? LOWER_HALF : " "));
        }
        std::printf("%s\n", line.c_str());
    }
}

}  // namespace

void showEnrolment(const std::string& name, const std::string& key)
{
    const std::string address = TotpKey::address(name, key, ISSUER);
    std::printf("second factor of %s enrolled; add it to an authenticator app (shown this once):\n%s\n",
                name.c_str(), address.c_str());
    if (isatty(STDOUT_FILENO) == 0) return;
    const std::vector<std::string> rows = QrCode::modules(address);
    if (!rows.empty()) drawCode(rows);
}
