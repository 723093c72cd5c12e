// GET /log?file=log|security&q=TEXT&level=LEVEL&limit=N: the newest records
// of the server's log or security log, newest first, those holding the
// text (any case, as the file holds it) and of the level when asked; the
// security records in English to an asker who reads English. Only the end of the file is
// read (a rotated file's older ones are not): what an administrator looks
// for is what just happened.
#include <fstream>
#include <regex>

#include "../administration/AdminTexts.h"
#include "../services/ProgramGlobals.h"
#include "../records/DataLock.h"
#include "ApiRouteTable.h"
#include "LogEnglish.h"
#include "orva3/log/Logger.h"

#include <win32/path.h>

namespace {

constexpr std::streamoff TAIL_BYTES = 4 << 20;
constexpr int DEFAULT_LIMIT = 200;
constexpr int MOST = 1000;

// "2026/12/15 04:08:38.123 INFO     C2000130 Source(method|12) :text"
const std::regex LINE(R"(^(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)\.\d{3} (\S+)\s+C(\d{7}) \S+?\(\S*\|\d+\) :(.*)$)");

// A record's reason: the catalogue writes "理由=[REASON]" (its UTF-8 here,
// as the records are answered) and, after it, only further "NAME=[...]"
// values or the client's "[ADDRESS:PORT]".
const std::string REASON_MARK = "\xE7\x90\x86\xE7\x94\xB1=[";
const std::regex AFTER_REASON(R"(^( [^ \[\]=]+=\[.*| \[[^\]]*:\d+\])?$)");

// The record's reason, when the administration's table words it: its
// message's id and arguments beside the text, which keeps the words the
// log holds, so that a page shows the reason in its own language.
void withReason(nlohmann::json& record)
{
    const std::string text = record["text"].get<std::string>();
    const std::size_t start = text.find(REASON_MARK);
    if (start == std::string::npos) return;
    const std::size_t from = start + REASON_MARK.size();
    for (std::size_t end = text.find(']', from); end != std::string::npos; end = text.find(']', end + 1)) {
        if (!std::regex_match(text.substr(end + 1), AFTER_REASON)) continue;
        const std::string reason = text.substr(from, end - from);
        const AdminTexts::Message message = AdminTexts::messageOf(reason);
        if (message.id.empty()) continue;
        record["reason"] = reason;
        record["messageId"] = message.id;
        record["arguments"] = message.arguments;
        return;
    }
}

// The record in English for an asker who reads it: the log holds the
// catalogue's Japanese, and a page in English shows none of it.
void inEnglish(nlohmann::json& record)
{
    orva3::data::DataLogMessage message;
    const int code = record["code"].get<int>();
    if (!orva3::log::Logger::findMessage(code, message)) return;
    record["text"] = LogEnglish::lineOf(code, apiText(message.getContents()), record["text"].get<std::string>());
}

std::string lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The file's last records, oldest first, continuation lines joined.
std::vector<nlohmann::json> tail(const std::string& linuxPath)
{
    std::vector<nlohmann::json> records;
    std::ifstream file(linuxPath, std::ios::binary);
    if (!file) return records;
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    file.seekg(size > TAIL_BYTES ? size - TAIL_BYTES : 0);
    std::string line;
    if (size > TAIL_BYTES) std::getline(file, line);  // a part of a line
    std::smatch parts;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string text = apiText(line);
        if (std::regex_match(text, parts, LINE)) {
            records.push_back({{"time", parts[1].str()}, {"level", parts[2].str()},
                               {"code", std::stoi(parts[3].str())}, {"text", parts[4].str()}});
        } else if (!records.empty() && !text.empty()) {
            records.back()["text"] = records.back()["text"].get<std::string>() + "\n" + text;
        }
    }
    return records;
}

ApiResponse logRecords(const ApiRequest& request)
{
    const auto valueOf = [&request](const char* key) {
        const auto found = request.query.find(key);
        return found == request.query.end() ? std::string() : found->second;
    };
    const std::string which = valueOf("file").empty() ? "log" : valueOf("file");
    if (which != "log" && which != "security") return ApiResponse::error(400, "file is log or security");
    int limit = DEFAULT_LIMIT;
    if (!valueOf("limit").empty()) {
        const std::string given = valueOf("limit");
        if (given.size() > 4 || given.find_first_not_of("0123456789") != std::string::npos || std::stoi(given) < 1 ||
            std::stoi(given) > MOST)
            return ApiResponse::error(400, "limit is 1 to 1000");
        limit = std::stoi(given);
    }
    const std::string wanted = lower(valueOf("q"));
    const std::string level = valueOf("level");
    std::string dataDir;
    {
        DataLock::Guard guard(DataLock::get());
        dataDir = dataConfig.getDataDir();
    }
    std::string linuxPath;
    if (!win32::toLinuxPath(dataDir + (which == "log" ? "\\log\\OrvaFtpServer.log" : "\\log\\OrvaFtpSecurity.log"),
                            linuxPath))
        return ApiResponse::error(500, "the data folder has no Linux path");
    const std::vector<nlohmann::json> records = tail(linuxPath);
    nlohmann::json found = nlohmann::json::array();
    for (auto record = records.rbegin(); record != records.rend() && static_cast<int>(found.size()) < limit;
         ++record) {
        if (!level.empty() && (*record)["level"] != level) continue;
        if (!wanted.empty() && lower((*record)["text"].get<std::string>()).find(wanted) == std::string::npos &&
            std::to_string((*record)["code"].get<int>()).find(wanted) == std::string::npos)
            continue;
        found.push_back(*record);
        withReason(found.back());
        if (request.language == "en") inEnglish(found.back());
    }
    return ApiResponse::json(200, {{"file", which}, {"records", found}});
}

}  // namespace

void addLogRoutes(ApiRoutes& routes, ApiContext&)
{
    routes.add({"GET", "/log", logRecords});
}
