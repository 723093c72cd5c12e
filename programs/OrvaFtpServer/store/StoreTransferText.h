#pragma once
// The transfer a session is in as the registry's column holds it: its bytes
// and milliseconds so far in decimal, "1048576 2500"; "" when none runs.
// Other servers show it as the session's own server does (bytes, seconds,
// the rate between them).
#include <string>

namespace StoreTransferText {

std::string format(long long bytes, long long milliseconds);
// False (and nothing set) for "" or a text not of that form.
bool read(const std::string& text, long long& bytes, long long& milliseconds);

}  // namespace StoreTransferText
