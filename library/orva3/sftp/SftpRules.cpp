/*
 * Works out modes, paths and open flags from plain values, touching no session state; the one
 * thing read from outside is the process's umask, kept after the first call. Modes pass through
 * allowedMode before settableMode takes the mask off. Paths are resolved as text alone, so no link
 * is followed and nothing need exist.
 */
#include "orva3/sftp/SftpRules.h"

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace orva3::sftp::SftpRules {

namespace {

constexpr unsigned int PERMISSION_BITS = 0777;
constexpr unsigned int OWNER_FILE = 0600;
constexpr unsigned int OWNER_FOLDER = 0700;
constexpr unsigned int USUAL_UMASK = 022;

unsigned int ownerBits(bool folder) { return folder ? OWNER_FOLDER : OWNER_FILE; }

unsigned int readUmask()
{
    // Linux 4.7 on: "Umask:\t0022" in the process's status.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) != 0) continue;
        unsigned int mask = 0;
        std::istringstream value(line.substr(6));
        // Reading skips the tab and takes the digits as octal, so "0022" gives 022; a value that
        // does not parse leads on to the fallback.
        if (value >> std::oct >> mask) return mask & PERMISSION_BITS;
    }
    return USUAL_UMASK;
}

}  // namespace

unsigned int allowedMode(unsigned int asked, bool folder) { return (asked & PERMISSION_BITS) | ownerBits(folder); }

unsigned int settableMode(unsigned int asked, bool folder, unsigned int mask)
{
    // The owner's bits go back in after the mask, which may have cleared them: a file asked 0666
    // under 022 gets 0644, under 0277 it gets 0600.
    return (allowedMode(asked, folder) & ~mask) | ownerBits(folder);
}

unsigned int processUmask()
{
    static const unsigned int mask = readUmask();
    return mask;
}

std::string placeFrom(const std::string& current, const std::string& path)
{
    const bool absolute = !path.empty() && (path[0] == '/' || path[0] == '\\');
    const std::string whole = absolute ? path : current + "/" + path;
    std::vector<std::string> names;
    std::string name;
    // Runs one step past the end so that the last name is closed as if a separator followed:
    // "../../a\b" from "/pub" gives "/a/b".
    for (std::size_t at = 0; at <= whole.size(); ++at) {
        if (at < whole.size() && whole[at] != '/' && whole[at] != '\\') {
            name.push_back(whole[at]);
            continue;
        }
        if (name == "..") {
            if (!names.empty()) names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        name.clear();
    }
    std::string place;
    for (const std::string& each : names) place += "/" + each;
    return place.empty() ? std::string("/") : place;
}

OpenAsk openAsk(std::uint32_t flags)
{
    OpenAsk ask;
    // Settled first, as writes rests on it and reads on writes: CREAT with EXCL alone writes and
    // does not read, while no flags at all reads.
    ask.makesNew = (flags & SSH_FXF_CREAT) != 0 && (flags & SSH_FXF_EXCL) != 0;
    ask.writes = (flags & (SSH_FXF_WRITE | SSH_FXF_APPEND)) != 0 || ask.makesNew;
    ask.reads = (flags & SSH_FXF_READ) != 0 || !ask.writes;
    return ask;
}

bool storageServesOpen(const storage::Capabilities& can, std::uint32_t flags, std::int64_t existing)
{
    // Append alone decides here, even for an empty file or with TRUNC.
    if ((flags & SSH_FXF_APPEND) != 0) return can.append;
    // Without TRUNC the bytes there stay and the writes land among them; an
    // empty file (or none) has none to keep.
    if ((flags & SSH_FXF_TRUNC) == 0 && existing > 0) return can.writeAtOffset;
    return true;
}

bool storageServesWrite(const storage::Capabilities& can, std::int64_t end, std::int64_t offset)
{
    return can.writeAtOffset || offset == end;
}

}  // namespace orva3::sftp::SftpRules
