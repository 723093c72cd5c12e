#include "orva3/log/Logger.h"

#include <charconv>
#include <climits>
#include <cstring>
#include <cstdio>
#include <mutex>

#include <log4cpp/AppenderSkeleton.hh>
#include <log4cpp/Category.hh>
#include <log4cpp/PatternLayout.hh>
#include <log4cpp/Priority.hh>

#include <sys/time.h>
#include <unistd.h>

#include <win32/codepage.h>
#include <win32/path.h>

#include "orva3/UtilityLog.h"
#include "orva3/define/DefineLog.h"
#include "orva3/define/InitOrder.h"
#include "orva3/define/StaticFinalizer.h"
#include "orva3/log/DefaultPatternLayout.h"
#include "orva3/log/MessageTemplate.h"
#include "orva3/log/RecordText.h"
#include "orva3/log/RollingLogAppender.h"

namespace orva3::log {

using define::DefineLog;

// Built before every ordinary static object and destroyed after them, so a
// static object may log while it is built or destroyed.

log4cpp::Category* Logger::category = nullptr;
log4cpp::Category* Logger::securityCategory = nullptr;
Logger::Setup::Setup()
{
    category = &log4cpp::Category::getInstance("orvasys.logger");
    securityCategory = &log4cpp::Category::getInstance("orvasys.security");
}
Logger::Setup Logger::setup ORVA_INIT_ORDER(ORVA_ORDER_LOG_LOGGER);
std::vector<data::DataLogMessage> Logger::messageList ORVA_INIT_ORDER(ORVA_ORDER_LOG_LOGGER);
std::vector<Logger::Entry> Logger::entries ORVA_INIT_ORDER(ORVA_ORDER_LOG_LOGGER);
std::vector<int> Logger::directIndex ORVA_INIT_ORDER(ORVA_ORDER_LOG_LOGGER);
std::unordered_map<int, std::size_t> Logger::messageIndex ORVA_INIT_ORDER(ORVA_ORDER_LOG_LOGGER);
std::atomic<unsigned> Logger::catalogueNumber{1};
std::atomic<unsigned> Logger::setupNumber{1};
std::vector<std::unique_ptr<MessageTemplate>> Logger::messageTemplates
    ORVA_INIT_ORDER(ORVA_ORDER_LOG_LOGGER);
std::string Logger::undefinedMessage ORVA_INIT_ORDER(ORVA_ORDER_LOG_LOGGER) =
    "メッセージコード(%CODE%)は、メッセージリストに存在しません。";
RollingLogAppender* Logger::appender = nullptr;
log4cpp::Layout* Logger::layout = nullptr;
RollingLogAppender* Logger::securityAppender = nullptr;
bool Logger::direct = false;
bool Logger::securityDirect = false;
std::vector<int> Logger::securityCodes ORVA_INIT_ORDER(ORVA_ORDER_LOG_LOGGER);
int Logger::level = DefineLog::LEVEL_TRACE;
int Logger::rootPriority = log4cpp::Priority::DEBUG;
Logger::Encoding Logger::encoding = Logger::Encoding::SHIFT_JIS;

namespace {

orva3::define::StaticFinalizer<Logger> staticFinalizer ORVA_INIT_ORDER(ORVA_ORDER_LOG_LOGGER);

// Guards what places keep while the logger makes it.
std::mutex& placeLock()
{
    static std::mutex* const lock = new std::mutex();
    return *lock;
}

// The log file is read on Windows-minded tools: "%n" ends a line with
// CR LF, not with the LF that log4cpp gives it on Linux. "%%" stays as it is.
std::string withCrLf(const std::string& pattern)
{
    std::string result;
    for (std::string::size_type i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            if (pattern[i + 1] == 'n') {
                result += "\r\n";
                ++i;
                continue;
            }
            result += pattern[i];
            result += pattern[++i];
            continue;
        }
        result += pattern[i];
    }
    return result;
}

// Log files are read by the administrators' group, never by every user:
// they name accounts, addresses and files.
constexpr mode_t LOG_FILE_MODE = 0640;

// The layout of the property's pattern: the default one made without a
// stream per record.
log4cpp::Layout* makeLayout(const data::DataLogProperty& property)
{
    const std::string pattern = withCrLf(property.getPattern());
    if (DefaultPatternLayout::isDefault(pattern)) return new DefaultPatternLayout();
    auto* patternLayout = new log4cpp::PatternLayout();
    try {
        patternLayout->setConversionPattern(pattern);
    } catch (const log4cpp::ConfigureFailure&) {
        patternLayout->setConversionPattern(withCrLf(data::DataLogProperty::DEFAULT_PATTERN));
    }
    return patternLayout;
}

// The rolling appender of the property's file; null when the path has no
// Linux form, so that nothing is written anywhere unexpected.
RollingLogAppender* makeAppender(const std::string& name, const data::DataLogProperty& property)
{
    std::string linuxPath;
    if (!win32::toLinuxPath(property.getFileName(), linuxPath)) return nullptr;
    const int maxFileSize = property.getMaxFileSize();
    const int maxBackupIndex = property.getMaxBackupIndex();
    return new RollingLogAppender(name, linuxPath, static_cast<size_t>(maxFileSize < 0 ? 0 : maxFileSize),
                                  static_cast<unsigned int>(maxBackupIndex < 0 ? 0 : maxBackupIndex),
                                  LOG_FILE_MODE);
}

log4cpp::Priority::Value toPriority(int level)
{
    switch (level) {
    case DefineLog::LEVEL_INFO:
        return log4cpp::Priority::INFO;
    case DefineLog::LEVEL_WARN:
        return log4cpp::Priority::WARN;
    case DefineLog::LEVEL_ERROR:
        return log4cpp::Priority::ERROR;
    case DefineLog::LEVEL_FATAL:
        return log4cpp::Priority::FATAL;
    default:  // TRACE, DEBUG and anything else
        return log4cpp::Priority::DEBUG;
    }
}

// The journal's view of a record: the syslog priority systemd reads from a
// line's "<N>" prefix, and the text in UTF-8 on one line (a message's own
// line breaks shown as "\n").
// Writes bytes to standard error whole. One write keeps them whole
// between threads on a pipe up to PIPE_BUF bytes, so held lines go out in
// writes no larger than that.
void writeWhole(std::string_view bytes)
{
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written <= 0) return;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

// One thread's journal lines while it holds its records; written when it
// releases them, or when the thread ends.
class HeldJournalLines {
public:
    static HeldJournalLines& mine()
    {
        thread_local HeldJournalLines lines;
        return lines;
    }
    ~HeldJournalLines() { write(); }
    void add(const std::string& line)
    {
        if (!held.empty() && held.size() + line.size() > PIPE_BUF) write();
        if (line.size() > PIPE_BUF) {
            writeWhole(line);
            return;
        }
        held += line;
        anyHeld = true;
    }
    void write()
    {
        if (held.empty()) return;
        writeWhole(held);
        held.clear();
    }
    // This thread's lines written, if it holds any: a thread that never
    // held one (no journal) does not make its object.
    static void writeMine()
    {
        if (anyHeld) mine().write();
    }

private:
    std::string held;
    // A plain flag: reading it costs no look at whether the object is made.
    static inline thread_local bool anyHeld = false;
};

class StandardErrorAppender : public log4cpp::AppenderSkeleton {
public:
    StandardErrorAppender() : log4cpp::AppenderSkeleton("root.stderr") {}
    void close() override {}
    bool reopen() override { return true; }
    bool requiresLayout() const override { return false; }
    void setLayout(log4cpp::Layout* layout) override { delete layout; }

    // A record of that log4cpp priority, its text in UTF-8 or Shift_JIS.
    void appendMessage(int value, std::string_view message, bool utf8)
    {
        // log4cpp's priorities are the syslog levels times 100; FATAL (0,
        // emergency) is one program's failure, told as critical.
        int priority = value / 100;
        if (priority < 2) priority = 2;
        if (priority > 7) priority = 7;
        std::string flat;
        for (char c : message) {
            if (c == '\r') continue;
            if (c == '\n')
                flat += "\\n";
            else
                flat += c;
        }
        std::string line = "<";
        line += static_cast<char>('0' + priority);
        line += ">";
        if (utf8)
            line += flat;
        else
            RecordText::appendUtf8(line, flat);
        line += "\n";
        // A thread that holds its records for the log holds their journal
        // lines too, and they go with them: one write per command, not per
        // record.
        if (RollingLogAppender::isHolding()) {
            HeldJournalLines::mine().add(line);
            return;
        }
        writeWhole(line);
    }

protected:
    void _append(const log4cpp::LoggingEvent& event) override
    {
        appendMessage(event.priority, event.message, false);
    }
};

// The journal's appender, once addStandardError has added it.
StandardErrorAppender* standardError = nullptr;

// log4cpp's priority of a record of that level, as writeTo writes it.
log4cpp::Priority::Value priorityOf(int level)
{
    switch (level) {
    case DefineLog::LEVEL_TRACE:
    case DefineLog::LEVEL_DEBUG:
        return log4cpp::Priority::DEBUG;
    case DefineLog::LEVEL_INFO:
        return log4cpp::Priority::INFO;
    case DefineLog::LEVEL_WARN:
        return log4cpp::Priority::WARN;
    case DefineLog::LEVEL_ERROR:
        return log4cpp::Priority::ERROR;
    default:
        return log4cpp::Priority::FATAL;
    }
}

// A thread's record, line and UTF-8 form, kept between its records so that
// they allocate only while they grow. A record made after the thread's
// buffers have gone (a static object's, as the program ends) uses buffers
// of its own.
struct RecordBuffers {
    std::string text;
    std::string line;
    std::string utf8;
};
thread_local bool recordBuffersGone = false;
struct ThreadRecordBuffers : RecordBuffers {
    ~ThreadRecordBuffers() { recordBuffersGone = true; }
};

RecordBuffers& recordBuffers(RecordBuffers& spare)
{
    if (recordBuffersGone) return spare;
    thread_local ThreadRecordBuffers buffers;
    return buffers;
}

// A record's head is the same every time one place writes one record: a
// thread keeps the heads of the last places it wrote from, a slot each,
// found by the code and the line and told apart by every part of the head.
// (A RecordPlace keeps its own.)
struct HeadSlot {
    int code = 0;
    int level = 0;
    int line = 0;
    std::string fileName;
    std::string methodName;
    std::string head;
};
thread_local bool headSlotsGone = false;
struct ThreadHeadSlots {
    static constexpr unsigned COUNT = 16;
    HeadSlot slots[COUNT];
    ~ThreadHeadSlots() { headSlotsGone = true; }
};

// The slot that holds (or is to hold) the head of that place; null when
// the thread's slots have gone.
HeadSlot* headSlot(int code, int line)
{
    if (headSlotsGone) return nullptr;
    thread_local ThreadHeadSlots heads;
    const unsigned mixed = static_cast<unsigned>(code) * 31u + static_cast<unsigned>(line);
    return &heads.slots[mixed % ThreadHeadSlots::COUNT];
}

// Where a code stands in the direct index: -1 outside it.
constexpr int DIRECT_PER_MILLION = 1024;
constexpr int DIRECT_MILLIONS = 5;
int directSlot(int code)
{
    const int millions = code / 1000000;
    const int rest = code % 1000000;
    if (code < 1000000 || millions >= DIRECT_MILLIONS || rest >= DIRECT_PER_MILLION) return -1;
    return millions * DIRECT_PER_MILLION + rest;
}

}  // namespace

void Logger::addStandardError()
{
    standardError = new StandardErrorAppender();
    category->addAppender(standardError);
    // Last: a record that sees the new number sees what changed.
    setupNumber.fetch_add(1, std::memory_order_release);
}

void Logger::setMessageList(const data::DataLogMessageList& list)
{
    messageList = list.getMessages();
    messageIndex.clear();
    messageTemplates.clear();
    for (std::size_t at = 0; at < messageList.size(); ++at) {
        messageIndex.emplace(messageList[at].getCode(), at);
        messageTemplates.push_back(std::make_unique<MessageTemplate>(messageList[at].getContents()));
    }
    makeEntries();
}

void Logger::setSecurityCodes(const std::vector<int>& codes)
{
    securityCodes = codes;
    makeEntries();
}

void Logger::makeEntries()
{
    entries.clear();
    entries.reserve(messageList.size());
    for (std::size_t at = 0; at < messageList.size(); ++at) {
        const int code = messageList[at].getCode();
        bool security = false;
        for (int securityCode : securityCodes) security = security || securityCode == code;
        entries.push_back({&messageList[at], messageTemplates[at].get(), messageList[at].getLogging(), security});
    }
    directIndex.assign(DIRECT_MILLIONS * DIRECT_PER_MILLION, -1);
    for (const auto& [code, at] : messageIndex) {
        const int slot = directSlot(code);
        if (slot >= 0) directIndex[static_cast<std::size_t>(slot)] = static_cast<int>(at);
    }
    catalogueNumber.fetch_add(1, std::memory_order_acq_rel);
}

bool Logger::isSecurity(int code)
{
    const Entry* entry = lookUp(code);
    return entry != nullptr && entry->security;
}

bool Logger::isSecurity(const RecordPlace& place)
{
    const Entry* entry = entryOf(place);
    return entry != nullptr && entry->security;
}

const Logger::Entry* Logger::lookUp(int code)
{
    const int slot = directSlot(code);
    if (slot >= 0 && !directIndex.empty()) {
        const int at = directIndex[static_cast<std::size_t>(slot)];
        return at < 0 ? nullptr : &entries[static_cast<std::size_t>(at)];
    }
    const auto found = messageIndex.find(code);
    if (found == messageIndex.end()) return nullptr;
    return &entries[found->second];
}

const Logger::Entry* Logger::findEntry(const RecordPlace& place)
{
    static_assert(FATAL_LEVEL == DefineLog::LEVEL_FATAL);
    const unsigned now = catalogueNumber.load(std::memory_order_acquire);
    std::lock_guard<std::mutex> guard(placeLock());
    if (place.catalogue.load(std::memory_order_relaxed) == now) return static_cast<const Entry*>(place.entry);
    const Entry* entry = lookUp(place.code);
    std::string head;
    appendHead(head, entry != nullptr ? entry->level : DefineLog::LEVEL_FATAL, place.code, place.fileName,
               place.methodName, place.line);
    place.entry = entry;
    // A head too long to keep (never one of a literal place) is made anew
    // at each record.
    place.headLength = head.size() <= RecordPlace::HEAD_SIZE ? head.size() : RecordPlace::HEAD_SIZE + 1;
    if (head.size() <= RecordPlace::HEAD_SIZE) head.copy(place.head, head.size());
    place.catalogue.store(now, std::memory_order_release);
    return entry;
}

void Logger::initialize(const data::DataLogProperty& property)
{
    appender = makeAppender("root.file", property);
    if (appender != nullptr) {
        layout = makeLayout(property);
        appender->setLayout(layout);
        appender->setUtf8(encoding == Encoding::UTF8);
        category->addAppender(appender);
        direct = dynamic_cast<DefaultPatternLayout*>(layout) != nullptr;
    }
    setLevel(property.getLevel());
    // Last: a record that sees the new number sees what changed.
    setupNumber.fetch_add(1, std::memory_order_release);
}

void Logger::initializeSecurity(const data::DataLogProperty& property)
{
    securityAppender = makeAppender("security.file", property);
    if (securityAppender == nullptr) return;
    log4cpp::Layout* securityLayout = makeLayout(property);
    securityAppender->setLayout(securityLayout);
    securityAppender->setUtf8(encoding == Encoding::UTF8);
    securityCategory->addAppender(securityAppender);
    securityDirect = dynamic_cast<DefaultPatternLayout*>(securityLayout) != nullptr;
    // Last: a record that sees the new number sees what changed.
    setupNumber.fetch_add(1, std::memory_order_release);
}

void Logger::shutdown()
{
    direct = false;
    securityDirect = false;
    standardError = nullptr;
    category->removeAllAppenders();
    securityCategory->removeAllAppenders();
    log4cpp::Category::shutdown();
    appender = nullptr;
    layout = nullptr;
    securityAppender = nullptr;
    // Last: a record that sees the new number sees what changed.
    setupNumber.fetch_add(1, std::memory_order_release);
}

void Logger::setLevel(int newLevel)
{
    log4cpp::Category::setRootPriority(toPriority(newLevel));
    rootPriority = toPriority(newLevel);
    level = newLevel;
    // Last: a record that sees the new number sees what changed.
    setupNumber.fetch_add(1, std::memory_order_release);
}

void Logger::setEncoding(Encoding newEncoding)
{
    encoding = newEncoding;
    if (appender != nullptr) appender->setUtf8(encoding == Encoding::UTF8);
    if (securityAppender != nullptr) securityAppender->setUtf8(encoding == Encoding::UTF8);
    // What leads made in the other encoding is made again.
    catalogueNumber.fetch_add(1, std::memory_order_acq_rel);
    // Last: a record that sees the new number sees what changed.
    setupNumber.fetch_add(1, std::memory_order_release);
}

Logger::Encoding Logger::getEncoding()
{
    return encoding;
}

void Logger::holdRecords()
{
    RollingLogAppender::hold();
}

void Logger::writeHeldRecords()
{
    RollingLogAppender::writeHeld();
    HeldJournalLines::writeMine();
}

void Logger::releaseRecords()
{
    RollingLogAppender::release();
    HeldJournalLines::writeMine();
}

int Logger::getLevel()
{
    return level;
}

bool Logger::isTrace()
{
    return level == DefineLog::LEVEL_TRACE;
}

// Always the std::string overloads: the char* ones take a printf format, and
// lines carry client text.
void Logger::trace(std::string text)
{
    if (isTrace()) {
        category->debug(text);
    }
}

void Logger::debug(std::string text)
{
    category->debug(text);
}

void Logger::info(std::string text)
{
    category->info(text);
}

void Logger::warn(std::string text)
{
    category->warn(text);
}

void Logger::error(std::string text)
{
    category->error(text);
}

void Logger::fatal(std::string text)
{
    category->fatal(text);
}

void Logger::write(int messageLevel, std::string text)
{
    writeTo(category, messageLevel, text);
}

void Logger::writeTo(log4cpp::Category* target, int messageLevel, const std::string& text)
{
    switch (messageLevel) {
    case DefineLog::LEVEL_TRACE:
        if (isTrace()) target->debug(text);
        break;
    case DefineLog::LEVEL_DEBUG:
        target->debug(text);
        break;
    case DefineLog::LEVEL_INFO:
        target->info(text);
        break;
    case DefineLog::LEVEL_WARN:
        target->warn(text);
        break;
    case DefineLog::LEVEL_ERROR:
        target->error(text);
        break;
    default:
        target->fatal(text);
        break;
    }
}

bool Logger::findMessage(int code, data::DataLogMessage& target)
{
    const Entry* entry = lookUp(code);
    if (entry == nullptr) return false;
    target = *entry->message;
    return true;
}

namespace {

// A number's decimal digits onto out.
void appendNumber(std::string& out, long value)
{
    char digits[24];
    const auto made = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, made.ptr);
}

// "C%07d" onto out.
void appendCode(std::string& out, int code)
{
    char digits[24];
    const auto made = std::to_chars(digits, digits + sizeof digits, code);
    const std::size_t length = static_cast<std::size_t>(made.ptr - digits);
    out += 'C';
    if (code < 0) {
        // "-" counts in the width, as printf counts it.
        out += '-';
        if (length < 7) out.append(7 - length, '0');
        out.append(digits + 1, made.ptr);
        return;
    }
    if (length < 7) out.append(7 - length, '0');
    out.append(digits, made.ptr);
}

// "file(method|line)" onto out.
void appendLocation(std::string& out, const char* fileName, const char* methodName, int line)
{
    if (fileName != nullptr) out += fileName;
    out += '(';
    if (methodName != nullptr) out += methodName;
    out += '|';
    appendNumber(out, line);
    out += ')';
}

}  // namespace

std::string Logger::formatCode(int code)
{
    std::string result;
    appendCode(result, code);
    return result;
}

std::string Logger::formatLocation(const char* fileName, const char* methodName, int line)
{
    // Built as a growing text: no limit on the names' length.
    std::string result;
    appendLocation(result, fileName, methodName, line);
    return result;
}

void Logger::appendHead(std::string& out, int messageLevel, int code, const char* fileName,
                        const char* methodName, int line)
{
    // A level's name fits in the text itself: no allocation.
    out += UtilityLog::toLevelName(messageLevel);
    out += ' ';
    appendCode(out, code);
    out += ' ';
    appendLocation(out, fileName, methodName, line);
    out += " :";
}

data::DataLogMessage Logger::output(int code, const type::PairList& values, const char* fileName,
                                    const char* methodName, int line)
{
    withRecordValues(values, [&](RecordValues seen) { record(code, seen, fileName, methodName, line); });
    const Entry* entry = lookUp(code);
    return entry != nullptr ? *entry->message : data::DataLogMessage();
}

namespace {

// The undefined message's text for the code, with the caller's values.
void fillUndefined(const std::string& undefinedMessage, int code, RecordValues values, std::string& out)
{
    std::vector<RecordValue> withCode(values.begin(), values.end());
    const std::string shownCode = Logger::formatCode(code);
    withCode.push_back({"CODE", shownCode});
    // Cut as the catalogue's texts are, so its values are shown alike.
    MessageTemplate(undefinedMessage).fill(RecordValues(withCode), out);
}

}  // namespace

void Logger::record(int code, RecordValues values, const char* fileName, const char* methodName,
                    int line)
{
    const Entry* entry = lookUp(code);
    const int messageLevel = entry != nullptr ? entry->level : DefineLog::LEVEL_FATAL;

    RecordBuffers spare;
    std::string& text = recordBuffers(spare).text;
    text.clear();
    HeadSlot* slot = fileName != nullptr && methodName != nullptr ? headSlot(code, line) : nullptr;
    if (slot == nullptr) {
        appendHead(text, messageLevel, code, fileName, methodName, line);
    } else {
        if (slot->head.empty() || slot->code != code || slot->line != line || slot->level != messageLevel ||
            slot->methodName != methodName || slot->fileName != fileName) {
            slot->code = code;
            slot->line = line;
            slot->level = messageLevel;
            slot->fileName = fileName;
            slot->methodName = methodName;
            slot->head.clear();
            appendHead(slot->head, messageLevel, code, fileName, methodName, line);
        }
        text += slot->head;
    }
    if (entry != nullptr)
        entry->filled->fill(values, text);
    else
        fillUndefined(undefinedMessage, code, values, text);
    finish(entry, messageLevel, text, 0);
}

void Logger::record(const RecordPlace& place, RecordValues values)
{
    const Entry* entry = entryOf(place);
    if (entry == nullptr || place.headLength > RecordPlace::HEAD_SIZE) {
        record(place.code, values, place.fileName, place.methodName, place.line);
        return;
    }
    RecordBuffers spare;
    std::string& text = recordBuffers(spare).text;
    text.assign(place.head, place.headLength);
    entry->filled->fill(values, text);
    finish(entry, entry->level, text, 0);
}

Logger::Way Logger::wayOf(const Entry* entry, const MessageTemplate::Bound& bound)
{
    if (entry->level == DefineLog::LEVEL_TRACE && !isTrace()) return LEFT_OUT;
    if (priorityOf(entry->level) > rootPriority) return LEFT_OUT;
    if (!direct || (entry->security && !securityDirect)) return THROUGH;
    if (encoding == Encoding::UTF8 && !bound.literalsPlain()) return THROUGH;
    return IN_PLACE;
}

[[gnu::always_inline]] inline bool Logger::writeInPlace(const Entry* entry, RecordLead::Form& form,
                                                       std::span<const std::string_view> following)
{
    const MessageTemplate::Bound& bound = form.bound;
    const unsigned setup = setupNumber.load(std::memory_order_acquire);
    if (form.setup != setup) {
        form.way = wayOf(entry, bound);
        form.setup = setup;
    }
    if (form.way != IN_PLACE) return form.way == LEFT_OUT;
    const bool utf8 = encoding == Encoding::UTF8;
    if (form.fixedUtf8 != utf8) return false;
    // The fixed text's padding is the room its last block takes past the
    // record's end.
    std::size_t size = form.fixed.size() + 2;
    for (const std::string_view value : following) size += value.size();
    // The time log4cpp's event would have taken.
    timeval now{};
    ::gettimeofday(&now, nullptr);
    const RollingLogAppender::Room room = appender->beginRecord(size + DefaultPatternLayout::TIME_SIZE);
    char* const start = room.at;
    const std::size_t timeLength =
        DefaultPatternLayout::writeTime(start, now.tv_sec, static_cast<int>(now.tv_usec / 1000));
    // The prefix and each literal run in whole blocks, each value as it is.
    const char* const fixed = form.fixed.data();
    std::size_t done = 0;
    char* at = start + timeLength;
    for (const MessageTemplate::Bound::Segment& segment : bound.segments()) {
        const std::size_t end = form.literalsAt + segment.literalEnd;
        at = RecordText::copyBlocks(at, fixed + done, end - done);
        done = end;
        if (segment.value < 0) continue;
        at = RecordText::copyPlain(at, following[static_cast<std::size_t>(segment.value)]);
        if (at == nullptr) [[unlikely]] {
            // A value shown otherwise than as it is takes the longer way.
            appender->abandonRecord(room);
            return false;
        }
    }
    at[0] = '\r';
    at[1] = '\n';
    size = static_cast<std::size_t>(at + 2 - start);
    const std::string_view line(start, size);
    if (entry->security) securityAppender->appendRecord(line);
    if (standardError != nullptr)
        standardError->appendMessage(priorityOf(entry->level), line.substr(timeLength, size - timeLength - 2), utf8);
    appender->endRecord(room, size);
    return true;
}

namespace {

// The place's keys with the values given for them, in keyed.
RecordValues withKeys(const RecordPlace& place, std::span<const std::string_view> following, RecordValue* keyed)
{
    const std::span<const char* const> keys = place.getKeys();
    const std::size_t count = keys.size() < following.size() ? keys.size() : following.size();
    for (std::size_t i = 0; i < count; ++i) keyed[i] = {keys[i], following[i]};
    return RecordValues(keyed, count);
}

}  // namespace

void Logger::record(RecordLead& lead, const RecordPlace& place, std::span<const std::string_view> following)
{
    const Entry* entry = entryOf(place);
    if (entry != nullptr && place.headLength <= RecordPlace::HEAD_SIZE && following.size() == place.keyCount)
        [[likely]] {
        bool stale = false;
        RecordLead::Form& form = lead.formOf(place, catalogueNumber.load(std::memory_order_acquire), stale);
        if (!stale && writeInPlace(entry, form, following)) return;
        recordLed(entry, lead, form, stale, place, following);
        return;
    }
    RecordValue keyed[RecordPlace::MOST_KEYS];
    const RecordValues values = withKeys(place, following, keyed);
    std::vector<RecordValue> all(lead.values().begin(), lead.values().end());
    all.insert(all.end(), values.begin(), values.end());
    record(place.code, RecordValues(all), place.fileName, place.methodName, place.line);
}

void Logger::recordLed(const Entry* entry, RecordLead& lead, RecordLead::Form& form, bool stale,
                       const RecordPlace& place, std::span<const std::string_view> following)
{
    RecordValue keyed[RecordPlace::MOST_KEYS];
    const RecordValues values = withKeys(place, following, keyed);
    if (stale) {
        entry->filled->bind(std::string_view(place.head, place.headLength), lead.values(), values, form.bound);
        form.utf8Prefix.clear();
        RecordText::appendUtf8(form.utf8Prefix, form.bound.prefix());
        form.fixedUtf8 = encoding == Encoding::UTF8;
        form.fixed = form.fixedUtf8 ? form.utf8Prefix : form.bound.prefix();
        form.literalsAt = form.fixed.size();
        form.fixed += form.bound.literals();
        form.fixed.append(RecordText::BLOCK, '\0');
        form.setup = 0;
        if (writeInPlace(entry, form, following)) return;
    }
    // The prefix already in UTF-8 where the records go to the files
    // straight; log4cpp's appenders take Shift_JIS.
    const bool inUtf8 = encoding == Encoding::UTF8 && direct && (securityDirect || !entry->security);
    RecordBuffers spare;
    std::string& text = recordBuffers(spare).text;
    text.assign(inUtf8 ? form.utf8Prefix : form.bound.prefix());
    const std::size_t shiftJisFrom = inUtf8 ? text.size() : 0;
    form.bound.fill(values, text);
    finish(entry, entry->level, text, shiftJisFrom);
}

void Logger::finish(const Entry* entry, int messageLevel, std::string& text, std::size_t shiftJisFrom)
{
    if (messageLevel == DefineLog::LEVEL_TRACE && !isTrace()) return;
    const log4cpp::Priority::Value priority = priorityOf(messageLevel);
    // log4cpp's test of the root priority, which the logger's categories
    // follow: greater values are less severe.
    if (priority > rootPriority) return;
    const bool security = entry != nullptr && entry->security;
    RecordBuffers spare;
    RecordBuffers& buffers = recordBuffers(spare);
    // The text as the files hold it.
    std::string_view fileText = text;
    if (encoding == Encoding::UTF8 && (direct || securityDirect)) {
        const std::string_view rest = std::string_view(text).substr(shiftJisFrom);
        if (!RecordText::isPlainAscii(rest)) {
            buffers.utf8.assign(text, 0, shiftJisFrom);
            RecordText::appendUtf8(buffers.utf8, rest);
            fileText = buffers.utf8;
        }
    }
    // The time log4cpp's event would have taken.
    timeval now{};
    ::gettimeofday(&now, nullptr);
    std::string& line = buffers.line;
    line.clear();
    DefaultPatternLayout::appendLine(line, now.tv_sec, static_cast<int>(now.tv_usec / 1000), fileText);
    if (direct) {
        appender->appendRecord(line);
        if (standardError != nullptr) standardError->appendMessage(priority, fileText, encoding == Encoding::UTF8);
    } else {
        writeTo(category, messageLevel, text);
    }
    if (!security) return;
    if (securityDirect)
        securityAppender->appendRecord(line);
    else
        writeTo(securityCategory, messageLevel, text);
}

data::DataLogMessage Logger::outputCode(int code, const char* fileName, const char* methodName,
                                        int line)
{
    return output(code, type::PairList(), fileName, methodName, line);
}

bool Logger::isEnabled(int code)
{
    const Entry* entry = lookUp(code);
    const int messageLevel = entry != nullptr ? entry->level : DefineLog::LEVEL_FATAL;
    return messageLevel >= level;
}


}  // namespace orva3::log
