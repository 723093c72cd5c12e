/*
 * Rebuilds the hooks' deliveries from a file of JSON lines and keeps that file going. Reading
 * feeds the lines one by one to HookJournalState::apply, which moves a delivery from pending to
 * done, dead or gone. HookJournal::open reads, then compacts at once, and it is the compaction
 * that opens the descriptor later appends use. append writes a line without touching any state, so
 * the owner keeps its HookJournalState in step; compact replaces the file by what that state
 * holds.
 */
#include "HookJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include <win32/path.h>

namespace {

const char* const JOURNAL_FILE = "\\log\\hooks\\journal.jsonl";

// Without indentation a dump holds no raw line end (one inside a text is escaped), so one line of
// the file is one record.
std::string dumped(const nlohmann::json& line)
{
    // A text that is not UTF-8 after all is kept, shown; never a lost line.
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// A missing key, or a value that is no integer (1.5, "7"), reads as 0 rather than throwing, so an
// odd line cannot stop the reading.
long long numberOf(const nlohmann::json& line, const char* key)
{
    const auto found = line.find(key);
    return found != line.end() && found->is_number_integer() ? found->get<long long>() : 0;
}

std::string textOf(const nlohmann::json& line, const char* key)
{
    const auto found = line.find(key);
    return found != line.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// write may take part of the text, so the rest is offered again from where it stopped. A signal's
// interruption is retried; a result of 0 counts as failure, which keeps the loop from spinning.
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

// The lines that make a delivery again: a pending one's ("retry" when a
// try failed), or a dead letter's ("failed").
void writeDelivery(std::string& out, const HookDelivery& delivery, const char* mark)
{
    // The add line comes first because apply looks the delivery up in pending when it meets the
    // mark.
    nlohmann::json add = {{"add", delivery.seq}, {"hook", delivery.hook}, {"lane", delivery.lane}, {"event", delivery.event}};
    if (delivery.since > 0) add["since"] = delivery.since;
    out += dumped(add);
    // A pending delivery not yet tried needs its add line alone. A dead letter gets its mark even
    // with 0 attempts, or it would be read back as pending.
    if (delivery.attempts > 0 || std::strcmp(mark, "failed") == 0)
        out += dumped({{mark, delivery.seq}, {"attempts", delivery.attempts}, {"error", delivery.error},
                       {"at", delivery.at}});
}

// Makes the folders above the file, not the file: for "/d/log/j" it tries "/d", then "/d/log". One
// that is already there is fine.
bool makeFolders(const std::string& path)
{
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0750) != 0 && errno != EEXIST) return false;
    }
    return true;
}

}  // namespace

void HookJournalState::apply(const nlohmann::json& line)
{
    // A line that could not be parsed arrives here as a discarded value, which is no object, and
    // is passed over.
    if (!line.is_object()) return;
    if (line.contains("add")) {
        HookDelivery delivery;
        delivery.seq = numberOf(line, "add");
        delivery.hook = numberOf(line, "hook");
        delivery.lane = textOf(line, "lane");
        // Its fields are read by name: anything but an object is none.
        const auto event = line.find("event");
        delivery.event = event != line.end() && event->is_object() ? *event : nlohmann::json::object();
        delivery.since = numberOf(line, "since");
        // The highest number is kept, not the latest: a compacted file has dead letters first, so
        // 9 may come before a pending 4.
        if (delivery.seq > lastSeq) lastSeq = delivery.seq;
        pending[delivery.seq] = std::move(delivery);
        return;
    }
    if (line.contains("replayed")) {
        ++resolved;
        const long long seq = numberOf(line, "replayed");
        // Takes the dead letter off the list and out of its hook's failed count. One already
        // dropped from the list leaves the count as it is.
        for (auto each = dead.begin(); each != dead.end(); ++each) {
            if (each->seq != seq) continue;
            HookTally& counts = tally[each->hook];
            if (counts.failed > 0) --counts.failed;
            dead.erase(each);
            break;
        }
        return;
    }
    if (line.contains("tally")) {
        for (const auto& [hook, counts] : line["tally"].items()) {
            // The counts are set, not added: the failed lines read before this one have already
            // raised them, and adding would count those dead letters twice.
            HookTally& each = tally[std::atoll(hook.c_str())];
            each.delivered = numberOf(counts, "delivered");
            each.failed = numberOf(counts, "failed");
            each.error = textOf(counts, "error");
            each.at = numberOf(counts, "at");
        }
        return;
    }
    // Leaves pending without counting as delivered or failed.
    if (line.contains("moved")) {
        ++resolved;
        pending.erase(numberOf(line, "moved"));
        return;
    }
    const char* const marks[] = {"retry", "done", "failed"};
    for (const char* mark : marks) {
        if (!line.contains(mark)) continue;
        const auto found = pending.find(numberOf(line, mark));
        // Counted before the lookup: a line about an unknown delivery is dead weight in the file
        // all the same.
        ++resolved;
        if (found == pending.end()) return;
        HookDelivery& delivery = found->second;
        HookTally& counts = tally[delivery.hook];
        delivery.attempts = static_cast<int>(numberOf(line, "attempts"));
        // Compares pointers, not texts, which holds because mark is itself taken from marks.
        if (mark == marks[1]) {
            ++counts.delivered;
            pending.erase(found);
            return;
        }
        delivery.error = textOf(line, "error");
        delivery.at = numberOf(line, "at");
        counts.error = delivery.error;
        counts.at = delivery.at;
        if (mark == marks[2]) {
            ++counts.failed;
            dead.push_back(std::move(delivery));
            pending.erase(found);
            // The oldest dead letter goes, but stays in its hook's failed count.
            if (dead.size() > DEAD_KEPT) dead.pop_front();
        }
        return;
    }
}

bool HookJournalState::wantsCompaction() const
{
    // The floor spares small files; the factor keeps a long queue from being rewritten too often.
    // With 1000 pending, 4097 resolved lines are enough; with 3000 it takes 6001.
    return resolved > 4096 && resolved > 2 * pending.size();
}

HookJournal::~HookJournal()
{
    close();
}

std::string HookJournal::pathIn(const std::string& dataDir)
{
    std::string path;
    if (!win32::toLinuxPath(dataDir + JOURNAL_FILE, path)) return {};
    return path;
}

HookJournalState HookJournal::read(const std::string& path)
{
    HookJournalState state;
    std::ifstream file(path, std::ios::binary);
    std::string text;
    while (std::getline(file, text)) {
        if (text.empty()) continue;
        state.apply(nlohmann::json::parse(text, nullptr, false));
    }
    return state;
}

bool HookJournal::open(const std::string& path, HookJournalState& state, std::string& why)
{
    close();
    if (path.empty() || !makeFolders(path)) {
        why = "no folder for " + path + ": " + std::strerror(errno);
        return false;
    }
    state = read(path);
    path_ = path;
    // Writing anew also drops a last line cut short, which the first append would otherwise run
    // into, spoiling both.
    if (!compact(state)) {
        why = "cannot write " + path + ": " + std::strerror(errno);
        path_.clear();
        return false;
    }
    return true;
}

bool HookJournal::isOpen() const
{
    return fd_ >= 0;
}

void HookJournal::close()
{
    std::lock_guard<std::mutex> guard(fileLock_);
    if (fd_ >= 0) {
        fdatasync(fd_);
        ::close(fd_);
    }
    fd_ = -1;
}

void HookJournal::append(const nlohmann::json& line)
{
    std::lock_guard<std::mutex> guard(fileLock_);
    if (fd_ < 0) return;
    writeAll(fd_, dumped(line));
    ++appended_;
}

void HookJournal::sync()
{
    int copy = -1;
    unsigned long long upTo = 0;
    {
        std::lock_guard<std::mutex> guard(fileLock_);
        if (fd_ < 0 || synced_ == appended_) return;
        // A copy of the descriptor: appends go on while the disk works,
        // and a compaction may close the original meanwhile.
        copy = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
        // Taken under the same lock as the copy: lines appended while the disk works are not
        // claimed as synced, and the next sync sees them.
        upTo = appended_;
    }
    if (copy < 0) return;
    fdatasync(copy);
    ::close(copy);
    std::lock_guard<std::mutex> guard(fileLock_);
    // A compaction or another sync may have got further meanwhile, so the mark does not go back.
    if (upTo > synced_) synced_ = upTo;
}

// The owner must hold back appends until this returns: a line written after the text is built
// would go to the old file and be lost with it.
bool HookJournal::compact(HookJournalState& state)
{
    if (path_.empty()) return false;
    std::string text;
    nlohmann::json tally = nlohmann::json::object();
    for (const auto& [hook, counts] : state.tally)
        tally[std::to_string(hook)] = {
            {"delivered", counts.delivered}, {"failed", counts.failed}, {"error", counts.error}, {"at", counts.at}};
    for (const HookDelivery& delivery : state.dead) writeDelivery(text, delivery, "failed");
    for (const auto& [seq, delivery] : state.pending) writeDelivery(text, delivery, "retry");
    // Last: read again, it sets the counts the dead letters' lines counted.
    text += dumped({{"tally", tally}});

    const std::string temporary = path_ + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640);
    if (fd < 0) return false;
    // The data is on the disk before the rename puts it in place, so a crash leaves the old file
    // or the whole new one.
    if (!writeAll(fd, text) || fsync(fd) != 0 || rename(temporary.c_str(), path_.c_str()) != 0) {
        ::close(fd);
        unlink(temporary.c_str());
        return false;
    }
    ::close(fd);
    const std::size_t slash = path_.rfind('/');
    const int folder = ::open(path_.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        // The rename is a change to the folder, which needs its own fsync to outlast a power cut.
        fsync(folder);
        ::close(folder);
    }
    // Opened after the rename, since the old descriptor still points at the replaced file.
    const int appending = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (appending < 0) return false;
    std::lock_guard<std::mutex> guard(fileLock_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = appending;
    // The new file was synced whole, so nothing appended earlier waits for the disk.
    synced_ = appended_;
    // The dead letters' lines are all that is written of what is done.
    state.resolved = state.dead.size();
    return true;
}
