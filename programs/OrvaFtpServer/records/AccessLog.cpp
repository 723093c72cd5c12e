#include "AccessLog.h"

#include <vector>
#include <win32/codepage.h>
#include <win32/file.h>
#include <win32/names.h>

#include "ExitConfirmed.h"
#include "orva3/UtilityDateTime.h"
#include "orva3/UtilityFormat.h"
#include "orva3/UtilityNumber.h"
#include "orva3/UtilityString.h"
#include "orva3/convert/CodecShownText.h"
#include "orva3/define/DefineFile.h"
#include "orva3/file/File.h"

const char* const AccessLog::LINE_END = "\r\n";
const char* const AccessLog::LINE_FORMAT = "%s %s %05s %s %s(%s|%s) :%s";
const char* const AccessLog::CONTINUATION_MARK = "<LF>";

namespace {
// Fields of a log line, in the order of LINE_FORMAT.
enum Field { DATE, TIME, LEVEL, CODE, FILE_NAME, METHOD, LINE, MESSAGE, FIELD_COUNT };

// A read that keeps failing would otherwise spin for ever.
constexpr int MAX_FAILED_READS = 8;
}  // namespace

AccessLog::AccessLog() {}

AccessLog::~AccessLog() {}

orva3::container::ArrayList<DataLog> AccessLog::read(std::string path)
{
    orva3::container::ArrayList<DataLog> result;
    orva3::container::ArrayList<std::string> lines;
    DataLog record;
    int number = 1;

    readLines(path, lines);
    for (const std::string& read : lines) {
        if (isExitConfirmed) {
            break;
        }
        const std::string line = toRecordText(read, utf8Expected);
        if (orva3::UtilityFormat::matchString(LINE_FORMAT, line) == 1) {
            if (parseLine(line, record)) {
                record.setId(number);
                result.add(record);
            }
            ++number;
        } else if (!result.empty()) {
            DataLog& last = result.back();
            last.setMessage(last.getMessage() + CONTINUATION_MARK + line);
        }
    }
    return result;
}

void AccessLog::setUtf8Expected(bool utf8)
{
    utf8Expected = utf8;
}

namespace {

bool isUtf8(const std::string& text)
{
    char32_t unused = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = win32::utf8::decode(text, at, unused);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

// Shift_JIS as the logger writes it: every character one a strict reader
// knows (a UTF-8 line may pass for Shift_JIS of the wider table).
bool isShiftJis(const std::string& text)
{
    return orva3::convert::CodecShownText::fromShiftJis(text) == text;
}

}  // namespace

std::string AccessLog::toRecordText(const std::string& line, bool utf8Expected)
{
    if (orva3::convert::CodecShownText::isShownAsItself(line)) return line;
    const bool utf8 = utf8Expected ? isUtf8(line) : !isShiftJis(line) && isUtf8(line);
    return utf8 ? orva3::convert::CodecShownText::fromUtf8(line) : line;
}

bool AccessLog::parseLine(const std::string& line, DataLog& record)
{
    if (orva3::UtilityFormat::matchString(LINE_FORMAT, line) != 1) {
        return false;
    }
    std::vector<std::string> fields;
    orva3::UtilityFormat::scanString(LINE_FORMAT, line, fields);
    if (fields.size() < FIELD_COUNT) {
        return false;
    }
    record.clear();
    record.setDateTime(orva3::UtilityDateTime::parse(fields[DATE] + " " + fields[TIME]));
    record.setLoging(orva3::UtilityString::trim(fields[LEVEL], 3));
    record.setCode(fields[CODE]);
    record.setFileName(fields[FILE_NAME]);
    record.setMethod(fields[METHOD]);
    record.setLine(orva3::UtilityNumber::stringToInt(fields[LINE]));
    record.setMessage(fields[MESSAGE]);
    return true;
}

void AccessLog::readLines(std::string path, orva3::container::ArrayList<std::string>& lines)
{
    orva3::file::File file;
    // Shared for writing and deleting: the logger goes on writing and rolls
    // the file over while it is read.
    if (file.open(path, orva3::define::DefineFile::MODE_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_ATTRIBUTE_NORMAL,
                  nullptr, nullptr) != 1) {
        return;
    }
    std::string rest;
    char buffer[CHUNK_SIZE + 1];
    int failedReads = 0;
    while (!isExitConfirmed) {
        const int count = file.read(buffer, CHUNK_SIZE);
        if (count == -1 || count == -2) {
            break;
        }
        if (count <= 0) {
            if (++failedReads >= MAX_FAILED_READS) {
                break;
            }
            continue;
        }
        failedReads = 0;
        buffer[count] = '\0';
        // The chunk's text ends at its first zero byte.
        std::string text = rest;
        text.append(buffer);
        splitLines(text, lines, rest);
    }
    file.close();
    // A last line without its CR LF is left for a later reading.
}

void AccessLog::splitLines(std::string text, orva3::container::ArrayList<std::string>& lines,
                           std::string& rest)
{
    rest.clear();
    const std::string lineEnd = LINE_END;
    std::string::size_type start = 0;
    while (!isExitConfirmed) {
        // Byte search: CR is never the second byte of a double-byte
        // character, and a damaged lead byte just before the CR LF that the
        // logger wrote must not hide the line end.
        const std::string::size_type end = text.find(lineEnd, start);
        if (end == std::string::npos) {
            rest = text.substr(start);
            return;
        }
        lines.add(text.substr(start, end - start));
        start = end + lineEnd.size();
    }
}
