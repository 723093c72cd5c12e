#include "ThreadLog.h"

#include <algorithm>

#include <win32/file.h>
#include <win32/handle.h>

#include "../services/ProgramGlobals.h"
#include "../records/AccessLog.h"
#include "ListViewLog.h"

namespace {
const char* const LOG_FILE = "\\log\\OrvaFtpServer.log";
constexpr DWORD CHUNK_SIZE = 65536;
// Enough of a file's start to tell it from another: its first records,
// each with its time to the millisecond.
constexpr std::size_t HEAD_SIZE = 1024;
}  // namespace

ThreadLog::ThreadLog()
    : lastIndex(0), lastSize(0), position(0), lastNumber(0), table(nullptr), notifyWindow(nullptr)
{
}

ThreadLog::~ThreadLog()
{
    // A pass that still runs uses the fields below.
    close();
}

void ThreadLog::setListView(ListViewLog* view)
{
    table = view;
}

void ThreadLog::setNotifyWindow(HWND window)
{
    notifyWindow = window;
}

void ThreadLog::setUtf8Expected(bool utf8)
{
    utf8Expected = utf8;
}

void ThreadLog::setPath(const std::string& file)
{
    path = file;
}

std::string ThreadLog::logPath() const
{
    return path.empty() ? dataConfig.getDataDir() + LOG_FILE : path;
}

int ThreadLog::run()
{
    // Shared with the logger, which writes, rolls over and deletes it.
    HANDLE file = CreateFileA(logPath().c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || file == nullptr) {
        // Missing for now: the rows stay, and so does what was read, so
        // that the same file found again is not shown a second time.
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) {
        CloseHandle(file);
        return 0;
    }
    const std::uint64_t index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    const std::int64_t size =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    if (index == lastIndex && size == lastSize) {
        CloseHandle(file);
        return 0;
    }
    if (size < position || !beginsWith(file, head)) {
        // Another file: a new one after a roll-over, or one rewritten.
        position = 0;
        lastNumber = 0;
        head.clear();
    }
    lastIndex = index;
    lastSize = size;
    const std::vector<std::string> lines = readNewLines(file);
    if (head.size() < HEAD_SIZE && position > static_cast<std::int64_t>(head.size())) {
        head = readStart(file, std::min(HEAD_SIZE, static_cast<std::size_t>(position)));
    }
    CloseHandle(file);

    std::vector<Row> rows = toRows(lines);
    if (rows.empty()) return 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        for (Row& row : rows) waiting.push_back(std::move(row));
    }
    if (notifyWindow != nullptr) PostMessageA(notifyWindow, ROWS_READY, 0, 0);
    return 0;
}

std::vector<std::string> ThreadLog::readNewLines(HANDLE file)
{
    orva3::container::ArrayList<std::string> found;
    LARGE_INTEGER start{};
    start.QuadPart = position;
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return {};
    AccessLog splitter;
    std::string rest;
    std::int64_t read = 0;
    std::vector<char> buffer(CHUNK_SIZE);
    while (!isExitConfirmed) {
        DWORD count = 0;
        if (!ReadFile(file, buffer.data(), CHUNK_SIZE, &count, nullptr) || count == 0) break;
        read += count;
        splitter.splitLines(rest + std::string(buffer.data(), count), found, rest);
    }
    // Up to the last line end: a line still being written waits.
    position += read - static_cast<std::int64_t>(rest.size());
    return std::vector<std::string>(found.begin(), found.end());
}

std::string ThreadLog::readStart(HANDLE file, std::size_t count)
{
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return std::string();
    std::string bytes(count, '\0');
    DWORD read = 0;
    if (!ReadFile(file, bytes.data(), static_cast<DWORD>(count), &read, nullptr)) return std::string();
    bytes.resize(read);
    return bytes;
}

bool ThreadLog::beginsWith(HANDLE file, const std::string& bytes)
{
    return bytes.empty() || readStart(file, bytes.size()) == bytes;
}

std::vector<ThreadLog::Row> ThreadLog::toRows(const std::vector<std::string>& lines)
{
    // In the encoding log.xml names, or in the other where a line is only
    // valid in that (a file written before the setting changed).
    const bool utf8 = utf8Expected.load();
    std::vector<Row> rows;
    for (const std::string& read : lines) {
        if (isExitConfirmed) break;
        const std::string line = AccessLog::toRecordText(read, utf8);
        Row row;
        if (AccessLog::parseLine(line, row.record)) {
            row.record.setId(++lastNumber);
            rows.push_back(std::move(row));
        } else if (!rows.empty() && !rows.back().continues) {
            DataLog& last = rows.back().record;
            last.setMessage(last.getMessage() + AccessLog::CONTINUATION_MARK + line);
        } else if (!rows.empty()) {
            rows.back().continuation += AccessLog::CONTINUATION_MARK + line;
        } else {
            // The rest of a record shown by an earlier pass.
            row.continues = true;
            row.continuation = line;
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

int ThreadLog::deliverRows()
{
    std::vector<Row> rows;
    {
        std::lock_guard<std::mutex> guard(lock);
        rows.swap(waiting);
    }
    if (table == nullptr) return 0;
    int added = 0;
    for (const Row& row : rows) {
        if (row.continues) {
            table->continueLastLog(row.continuation);
        } else {
            table->addLog(row.record);
            ++added;
        }
    }
    return added;
}

void ThreadLog::clearList()
{
    std::lock_guard<std::mutex> guard(lock);
    waiting.clear();
    if (table != nullptr) table->clearLog();
}
