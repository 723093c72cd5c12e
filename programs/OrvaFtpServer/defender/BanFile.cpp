/*
 * Keeps the bans in a tab-separated text file and rewrites that file whole on each change. Public
 * operations take the data folder's lock and then call the private read and write, which take none
 * themselves. Changing a single ban means reading the list, editing it in memory and writing it
 * back under one lock. Writing goes to a new file beside the old one, which is renamed over it
 * only once its content is on disk.
 */
#include "BanFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include <win32/path.h>

#include "../records/DataFileLock.h"

const char* const BanFile::FILE_NAME = "\\dat\\ban.txt";

namespace {

const char* const HEADER = "# address\tsince\tuntil\trepeat\tscore\tcauses\tversion";
constexpr mode_t FILE_MODE = 0600;

// Accepts plain digits only, so a negative number is refused. Eighteen digits always fit a long
// long, so stoll cannot throw.
bool toNumber(const std::string& text, long long& value)
{
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::stoll(text);
    return true;
}

// Tabs and line ends would cut a line; the causes are our own text, but a
// file edited by hand may hold anything.
std::string oneField(const std::string& text)
{
    std::string field = text;
    for (char& c : field)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return field;
}

// A write may take only part of the text, so the loop continues from what was taken. A result of 0
// counts as failure, which keeps the loop from spinning.
bool writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

}  // namespace

BanFile::BanFile(std::string dataDir, long long memorySeconds)
    : dataDir(std::move(dataDir)), memorySeconds(memorySeconds)
{
}

// Empty when the path cannot be converted; read and write both take that as failure.
std::string BanFile::path() const
{
    std::string linux;
    if (!win32::toLinuxPath(dataDir + FILE_NAME, linux)) return std::string();
    return linux;
}

// Only the address and the causes are free text and need cleaning; the other fields are numbers.
std::string BanFile::format(const Ban& ban)
{
    return oneField(ban.address) + "\t" + std::to_string(ban.since) + "\t" + std::to_string(ban.until) + "\t" +
           std::to_string(ban.repeat) + "\t" + std::to_string(ban.score) + "\t" + oneField(ban.causes) + "\t" +
           std::to_string(ban.version);
}

bool BanFile::parse(const std::string& line, Ban& ban)
{
    // The version came last, after the causes, so that a program from
    // before it still reads the line whole (its causes then end in the
    // version); the causes never hold a tab (oneField).
    std::string fields[7];
    std::size_t from = 0;
    int count = 0;
    // The seventh field takes the rest of the line, further tabs included. A line with five tabs
    // ends the loop with count 6, one with six tabs with count 7. Without a tab, from wraps to 0,
    // but the loop ends before using it.
    for (bool more = true; more && count < 7; ++count) {
        const std::size_t tab = count < 6 ? line.find('\t', from) : std::string::npos;
        more = tab != std::string::npos;
        fields[count] = line.substr(from, more ? tab - from : std::string::npos);
        from = tab + 1;
    }
    if (count < 6) return false;
    Ban read;
    long long repeat = 0;
    long long score = 0;
    // Repeat must be 1 to 1000000 and score at most 1000000000, so the casts to int below lose
    // nothing.
    if (fields[0].empty() || !toNumber(fields[1], read.since) || !toNumber(fields[2], read.until) ||
        !toNumber(fields[3], repeat) || !toNumber(fields[4], score) || repeat < 1 || repeat > 1000000 ||
        score > 1000000000)
        return false;
    // Six fields are a line without a version, and read.version then keeps its default.
    if (count == 7 && !toNumber(fields[6], read.version)) return false;
    read.address = fields[0];
    read.repeat = static_cast<int>(repeat);
    read.score = static_cast<int>(score);
    read.causes = fields[5];
    ban = read;
    return true;
}

// On failure the caller's vector is left as it was, since lines are collected in a separate one.
bool BanFile::read(std::vector<Ban>& bans) const
{
    const std::string file = path();
    if (file.empty()) return false;
    // With O_NOFOLLOW a symbolic link in the file's place fails with an error other than ENOENT,
    // so it is reported as a failure and not as an empty list.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // Only a missing file means an empty list. Other errors must return false, or add would go
        // on to replace an unreadable list with a single ban.
        if (errno != ENOENT) return false;
        bans.clear();  // no file: no bans yet
        return true;
    }
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            return false;
        }
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    std::vector<Ban> read;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        // A last line without a line end is still read.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(from, end - from);
        // Accepts lines ended by CR LF, as an editor may save them.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        from = end + 1;
        Ban ban;
        if (line.empty() || line[0] == '#' || !parse(line, ban)) continue;
        read.push_back(ban);
    }
    bans = std::move(read);
    return true;
}

bool BanFile::write(const std::vector<Ban>& bans) const
{
    const std::string file = path();
    if (file.empty()) return false;
    // The process id and this counter keep temporary names apart between processes and between
    // threads. "/srv/dat/ban.txt" gives, for example, "/srv/dat/.ban.txt.tmp812-3"; sharing the
    // folder lets rename replace the file in one step.
    static std::atomic<unsigned> serial{0};
    const std::size_t slash = file.rfind('/');
    const std::string temporary = file.substr(0, slash + 1) + "." + file.substr(slash + 1) + ".tmp" +
                                  std::to_string(::getpid()) + "-" + std::to_string(++serial);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, FILE_MODE);
    if (fd < 0) return false;
    const long long now = static_cast<long long>(std::time(nullptr));
    std::string text = std::string(HEADER) + "\n";
    // With until 1000 and a memory of 600 seconds, a ban is still written at 1600 and dropped at
    // 1601.
    for (const Ban& ban : bans) {
        // An ended ban whose memory has passed counts for nothing more.
        if (ban.until + memorySeconds < now) continue;
        text += format(ban) + "\n";
    }
    // The data must reach the disk before the rename, or a crash could leave the new name on
    // incomplete content.
    const bool written = writeAll(fd, text) && ::fsync(fd) == 0;
    // close stands first so that it runs in every case. After a failed write the rename is not
    // tried, and the old list stays in place.
    if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// The lock is a member of the returned object, so it lasts as long as the caller keeps that
// object.
std::unique_ptr<BanStore::Hold> BanFile::hold()
{
    struct FileHold : Hold {
        explicit FileHold(const std::string& dataDir) : lock(dataDir) {}
        DataFileLock lock;
    };
    return std::make_unique<FileHold>(dataDir);
}

bool BanFile::load(std::vector<Ban>& bans)
{
    DataFileLock lock(dataDir);
    return read(bans);
}

// Replaces the list without reading it first, so a ban in the file but not in the argument is gone
// afterwards.
bool BanFile::save(const std::vector<Ban>& bans)
{
    DataFileLock lock(dataDir);
    return write(bans);
}

bool BanFile::add(const Ban& ban)
{
    DataFileLock lock(dataDir);
    std::vector<Ban> bans;
    if (!read(bans)) return false;
    bool replaced = false;
    for (Ban& each : bans) {
        // Addresses are compared as text, so two spellings of one address count as two bans.
        if (each.address != ban.address) continue;
        each = ban;
        replaced = true;
    }
    if (!replaced) bans.push_back(ban);
    return write(bans);
}

// False means either that no ban had this address or that reading or writing failed. Without a
// match the file is not rewritten.
bool BanFile::remove(const std::string& address)
{
    DataFileLock lock(dataDir);
    std::vector<Ban> bans;
    if (!read(bans)) return false;
    const std::size_t before = bans.size();
    std::erase_if(bans, [&](const Ban& ban) { return ban.address == address; });
    if (bans.size() == before) return false;
    return write(bans);
}

std::vector<Ban> BanFile::list()
{
    std::vector<Ban> bans;
    // The result is dropped, so a failed read looks like an empty list here; load tells the two
    // apart.
    load(bans);
    return bans;
}
