/*
 * Keeps a list of multipart uploads in memory and mirrors it in a file of JSON lines, so that
 * uploads still open when the process ends are known to the next one. open() replays the file into
 * the map and rewrites it; after that begun() adds a line for a start, and ended() and forget()
 * add one for an end through remove(). left() marks an upload as unheld, which together with a
 * recorded write problem counts as work and calls the nudge set by onWork(). One mutex guards the
 * map, the descriptor and the problem text; append(), compact() and hasWorkLocked() expect it to
 * be held already.
 */
#include "UploadLedger.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>

#include <nlohmann/json.hpp>
#include <win32/path.h>

#include "orva3/objectstore/S3Client.h"

namespace {

const char* const LEDGER_FILE = "\\dat\\multipart-uploads.jsonl";

std::string encoded(const std::string& text)
{
    return orva3::objectstore::S3Client::encode(text, true);
}

// The percent-encoding undone; false for a text no encoding made.
bool decoded(const std::string& text, std::string& plain)
{
    // "a%2Fb" becomes "a/b": at the '%' the two digits 2F give the byte 0x2F, and i moves past
    // them. "a%2" is refused, as a digit is missing.
    plain.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            plain += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return false;
        const std::string hex = text.substr(i + 1, 2);
        if (hex.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos) return false;
        plain += static_cast<char>(std::stoi(hex, nullptr, 16));
        i += 2;
    }
    return true;
}

// write() may take only part of the text or be interrupted by a signal, so it goes on from the
// bytes already written.
bool writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t count = ::write(fd, text.data() + done, text.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        done += static_cast<std::size_t>(count);
    }
    return true;
}

std::string beganLine(const UploadLedger::Upload& upload)
{
    // The key and the id are percent-encoded so that bytes that are not UTF-8 do not reach dump(),
    // which throws on them. The store goes in as it is.
    const nlohmann::json line = {{"begun", upload.begun},
                                 {"store", upload.store},
                                 {"key", encoded(upload.key)},
                                 {"upload", encoded(upload.uploadId)}};
    return line.dump() + "\n";
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

UploadLedger::~UploadLedger()
{
    if (fd_ >= 0) ::close(fd_);
}

std::string UploadLedger::pathIn(const std::string& dataDir)
{
    std::string path;
    if (!win32::toLinuxPath(dataDir + LEDGER_FILE, path)) return {};
    return path;
}

// The map's key: the line breaks keep "a" + "bc" apart from "ab" + "c".
std::string UploadLedger::idOf(const std::string& store, const std::string& key, const std::string& uploadId)
{
    return store + '\n' + key + '\n' + uploadId;
}

// Replays the lines in file order, so an end takes out the start before it. A file that does not
// exist reads as an empty ledger. The closing compact() leaves only the uploads still open, and
// its result is the one returned.
bool UploadLedger::open(const std::string& path, std::string& why)
{
    std::lock_guard<std::mutex> guard(lock_);
    path_ = path;
    std::ifstream file(path, std::ios::binary);
    std::string text;
    while (std::getline(file, text)) {
        // A line cut short by a crash has no end: it is the file's last and
        // has no line break after it.
        if (file.eof()) break;
        const nlohmann::json line = nlohmann::json::parse(text, nullptr, false);
        // Parsing is told not to throw; a damaged line is skipped and the rest still count.
        if (!line.is_object()) continue;
        Upload upload;
        const auto text_of = [&line](const char* name) {
            const auto found = line.find(name);
            return found != line.end() && found->is_string() ? found->get<std::string>() : std::string();
        };
        upload.store = text_of("store");
        std::string key;
        std::string uploadId;
        // An integer "begun" makes the line a start, with its id in "upload"; otherwise it is read
        // as an end, with its id in "ended".
        const bool began = line.contains("begun") && line["begun"].is_number_integer();
        if (!decoded(text_of("key"), key) || !decoded(began ? text_of("upload") : text_of("ended"), uploadId) ||
            upload.store.empty() || uploadId.empty())
            continue;
        if (began) {
            upload.key = key;
            upload.uploadId = uploadId;
            upload.begun = line["begun"].get<long long>();
            uploads_[idOf(upload.store, key, uploadId)] = upload;
        } else {
            uploads_.erase(idOf(upload.store, key, uploadId));
        }
    }
    file.close();
    return compact(why);
}

// Rewrites the ledger with one line for each open upload, through a temporary file beside it:
// until the rename, the path still names the old ledger. The caller holds lock_.
bool UploadLedger::compact(std::string& why)
{
    if (path_.empty()) {
        why = "the data folder's ledger cannot be named";
        return false;
    }
    // After the rename this descriptor would still point to the replaced file, and lines added to
    // it would be lost. append() opens the path anew when fd_ is -1.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    endedLines_ = 0;
    // No upload open: no file, as in a data folder that never had one.
    if (uploads_.empty()) {
        if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
            why = path_ + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    const std::string temporary = path_ + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        why = temporary + ": " + std::strerror(errno);
        return false;
    }
    std::string text;
    for (const auto& [id, upload] : uploads_) text += beganLine(upload);
    // Synced before the rename, or after a crash the ledger's name could stand for contents that
    // had not reached the disk.
    if (!writeAll(fd, text) || ::fsync(fd) != 0) {
        why = temporary + ": " + std::strerror(errno);
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    }
    ::close(fd);
    if (::rename(temporary.c_str(), path_.c_str()) != 0) {
        why = path_ + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself reaches the disk with its folder.
    const int folder = ::open(folderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

// The caller holds lock_, so the lines stand in the order the map changed. Each line is synced
// before the call returns.
void UploadLedger::append(const std::string& line)
{
    if (path_.empty()) return;
    // Made with the first upload: a node that never wrote to a store keeps
    // no such file.
    if (fd_ < 0) fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    // A ledger that cannot be written keeps its list in memory: this
    // process still aborts what it leaves while it runs.
    if (fd_ < 0 || !writeAll(fd_, line) || ::fdatasync(fd_) != 0) {
        // Only the first problem is kept until takeProblem() collects it.
        if (problem_.empty()) problem_ = path_ + ": " + std::strerror(errno);
    }
}

std::string UploadLedger::takeProblem()
{
    std::lock_guard<std::mutex> guard(lock_);
    std::string problem;
    problem.swap(problem_);
    return problem;
}

void UploadLedger::begun(const std::string& store, const std::string& key, const std::string& uploadId)
{
    Upload upload;
    upload.store = store;
    upload.key = key;
    upload.uploadId = uploadId;
    upload.begun = static_cast<long long>(std::time(nullptr));
    // Held while a transfer works on it, so unheld() leaves it out until left() is called.
    upload.held = true;
    {
        std::lock_guard<std::mutex> guard(lock_);
        uploads_[idOf(store, key, uploadId)] = upload;
        append(beganLine(upload));
    }
    // Called once the guard is gone, as nudgeIfWork() takes the same mutex. The new upload is held
    // and so no work itself, but a failed append is.
    nudgeIfWork();
}

void UploadLedger::remove(const std::string& store, const std::string& key, const std::string& uploadId)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        // An upload not in the list, such as one ended twice, adds no line.
        if (uploads_.erase(idOf(store, key, uploadId)) == 0) return;
        const nlohmann::json line = {{"ended", encoded(uploadId)}, {"store", store}, {"key", encoded(key)}};
        append(line.dump() + "\n");
        ++endedLines_;
        std::string why;
        // Ended lines may outnumber the open uploads by COMPACT_AFTER before the file is
        // rewritten. With 3 uploads open, that is at the ended line numbered COMPACT_AFTER + 4
        // since the last rewrite.
        if (endedLines_ > uploads_.size() + COMPACT_AFTER && !compact(why) && problem_.empty()) problem_ = why;
    }
    nudgeIfWork();
}

void UploadLedger::ended(const std::string& store, const std::string& key, const std::string& uploadId)
{
    remove(store, key, uploadId);
}

// Writes nothing to the file: a start without an end already reads as an open upload at the next
// open().
void UploadLedger::left(const std::string& store, const std::string& key, const std::string& uploadId)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        const auto found = uploads_.find(idOf(store, key, uploadId));
        if (found != uploads_.end()) found->second.held = false;
    }
    nudgeIfWork();
}

bool UploadLedger::hasWorkLocked() const
{
    if (!problem_.empty()) return true;
    return std::any_of(uploads_.begin(), uploads_.end(), [](const auto& entry) { return !entry.second.held; });
}

bool UploadLedger::hasWork() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return hasWorkLocked();
}

void UploadLedger::onWork(std::function<void()> nudge)
{
    std::lock_guard<std::mutex> guard(lock_);
    nudge_ = std::move(nudge);
}

// The nudge is copied under the lock and called outside it, so it may call back into the ledger
// without a deadlock.
void UploadLedger::nudgeIfWork()
{
    std::function<void()> nudge;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (nudge_ == nullptr || !hasWorkLocked()) return;
        nudge = nudge_;
    }
    nudge();
}

void UploadLedger::forget(const Upload& upload)
{
    remove(upload.store, upload.key, upload.uploadId);
}

// Copies, oldest start first; a caller can go through them while the ledger changes, and forget()
// each one.
std::vector<UploadLedger::Upload> UploadLedger::all() const
{
    std::vector<Upload> listed;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (const auto& [id, upload] : uploads_) listed.push_back(upload);
    }
    std::stable_sort(listed.begin(), listed.end(),
                     [](const Upload& a, const Upload& b) { return a.begun < b.begun; });
    return listed;
}

std::vector<UploadLedger::Upload> UploadLedger::unheld() const
{
    std::vector<Upload> listed = all();
    listed.erase(std::remove_if(listed.begin(), listed.end(), [](const Upload& upload) { return upload.held; }),
                 listed.end());
    return listed;
}
