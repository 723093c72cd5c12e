#include "orva3/log/Logger.h"

#include <charconv>
#include <cstdio>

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
std::unordered_map<int, std::size_t> Logger::messageIndex ORVA_INIT_ORDER(ORVA_ORDER_LOG_LOGGER);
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
std::vector<char> Logger::securityFlags ORVA_INIT_ORDER(ORVA_ORDER_LOG_LOGGER);
int Logger::level = DefineLog::LEVEL_TRACE;

namespace {

orva3::define::StaticFinalizer<Logger> staticFinalizer ORVA_INIT_ORDER(ORVA_ORDER_LOG_LOGGER);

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
// Linux form (log4cpp opens the file itself), so that nothing is written
// anywhere unexpected.
RollingLogAppender* makeAppender(const std::string& name, const data::DataLogProperty& property)
{
    std::string linuxPath;
    if (!win32::toLinuxPath(property.getFileName(), linuxPath)) return nullptr;
    const int maxFileSize = property.getMaxFileSize();
    const int maxBackupIndex = property.getMaxBackupIndex();
    return new RollingLogAppender(name, linuxPath, static_cast<size_t>(maxFileSize < 0 ? 0 : maxFileSize),
                                  static_cast<unsigned int>(maxBackupIndex < 0 ? 0 : maxBackupIndex), true,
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
class StandardErrorAppender : public log4cpp::AppenderSkeleton {
public:
    StandardErrorAppender() : log4cpp::AppenderSkeleton("root.stderr") {}
    void close() override {}
    bool reopen() override { return true; }
    bool requiresLayout() const override { return false; }
    void setLayout(log4cpp::Layout* layout) override { delete layout; }

    // A record of that log4cpp priority.
    void appendMessage(int value, std::string_view message)
    {
        // log4cpp's priorities are the syslog levels times 100; FATAL (0,
        // emergency) is one program's failure, told as critical.
        int priority = value / 100;
        if (priority < 2) priority = 2;
        if (priority > 7) priority = 7;
        std::string line = "<";
        line += static_cast<char>('0' + priority);
        line += ">";
        line += toOneUtf8Line(message);
        line += "\n";
        // One write per record keeps records whole between threads.
        const char* data = line.data();
        std::size_t left = line.size();
        while (left > 0) {
            const ssize_t written = ::write(STDERR_FILENO, data, left);
            if (written <= 0) return;
            data += written;
            left -= static_cast<std::size_t>(written);
        }
    }

protected:
    void _append(const log4cpp::LoggingEvent& event) override { appendMessage(event.priority, event.message); }

private:
    static std::string toOneUtf8Line(std::string_view sjis)
    {
        std::string flat;
        for (char c : sjis) {
            if (c == '\r') continue;
            if (c == '\n')
                flat += "\\n";
            else
                flat += c;
        }
        std::string utf8;
        if (win32::cp932::toUtf8(flat, utf8)) return utf8;
        // Bytes that are not Shift_JIS (a client's text): each character
        // that converts is shown as itself, every other byte escaped.
        utf8.clear();
        for (std::size_t i = 0; i < flat.size();) {
            const unsigned char c = static_cast<unsigned char>(flat[i]);
            const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
            const std::size_t length = lead && i + 1 < flat.size() ? 2 : 1;
            std::string one;
            if (win32::cp932::toUtf8(std::string_view(flat).substr(i, length), one)) {
                utf8 += one;
                i += length;
            } else {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
                utf8 += escaped;
                ++i;
            }
        }
        return utf8;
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

// A thread's record and line, kept between its records so that they
// allocate only while they grow. A record made after the thread's buffers
// have gone (a static object's, as the program ends) uses buffers of its own.
struct RecordBuffers {
    std::string text;
    std::string line;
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

}  // namespace

void Logger::addStandardError()
{
    standardError = new StandardErrorAppender();
    category->addAppender(standardError);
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
    markSecurity();
}

void Logger::setSecurityCodes(const std::vector<int>& codes)
{
    securityCodes = codes;
    markSecurity();
}

void Logger::markSecurity()
{
    securityFlags.assign(messageList.size(), 0);
    for (std::size_t at = 0; at < messageList.size(); ++at)
        for (int code : securityCodes)
            if (messageList[at].getCode() == code) securityFlags[at] = 1;
}

bool Logger::isSecurity(int code)
{
    bool security = false;
    lookUp(code, nullptr, &security);
    return security;
}

const data::DataLogMessage* Logger::lookUp(int code, const MessageTemplate** filled, bool* security)
{
    const auto found = messageIndex.find(code);
    if (found == messageIndex.end()) return nullptr;
    if (filled != nullptr) *filled = messageTemplates[found->second].get();
    if (security != nullptr) *security = securityFlags[found->second] != 0;
    return &messageList[found->second];
}

void Logger::initialize(const data::DataLogProperty& property)
{
    appender = makeAppender("root.file", property);
    if (appender != nullptr) {
        layout = makeLayout(property);
        appender->setLayout(layout);
        category->addAppender(appender);
        direct = dynamic_cast<DefaultPatternLayout*>(layout) != nullptr;
    }
    setLevel(property.getLevel());
}

void Logger::initializeSecurity(const data::DataLogProperty& property)
{
    securityAppender = makeAppender("security.file", property);
    if (securityAppender == nullptr) return;
    log4cpp::Layout* securityLayout = makeLayout(property);
    securityAppender->setLayout(securityLayout);
    securityCategory->addAppender(securityAppender);
    securityDirect = dynamic_cast<DefaultPatternLayout*>(securityLayout) != nullptr;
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
}

void Logger::setLevel(int newLevel)
{
    log4cpp::Category::setRootPriority(toPriority(newLevel));
    level = newLevel;
}

void Logger::holdRecords()
{
    RollingLogAppender::hold();
}

void Logger::writeHeldRecords()
{
    RollingLogAppender::writeHeld();
}

void Logger::releaseRecords()
{
    RollingLogAppender::release();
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
    const data::DataLogMessage* message = lookUp(code, nullptr);
    if (message == nullptr) return false;
    target = *message;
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
    const data::DataLogMessage* message = lookUp(code, nullptr);
    return message != nullptr ? *message : data::DataLogMessage();
}

void Logger::record(int code, RecordValues values, const char* fileName, const char* methodName,
                    int line)
{
    const MessageTemplate* filled = nullptr;
    bool security = false;
    const data::DataLogMessage* message = lookUp(code, &filled, &security);
    const int messageLevel = message != nullptr ? message->getLogging() : DefineLog::LEVEL_FATAL;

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
    if (message != nullptr) {
        filled->fill(values, text);
    } else {
        std::vector<RecordValue> withCode(values.begin(), values.end());
        const std::string shownCode = formatCode(code);
        withCode.push_back({"CODE", shownCode});
        // Cut as the catalogue's texts are, so its values are escaped alike.
        MessageTemplate(undefinedMessage).fill(RecordValues(withCode), text);
    }
    emit(category, appender, direct, messageLevel, text);
    if (security) emit(securityCategory, securityAppender, securityDirect, messageLevel, text);
}

void Logger::emit(log4cpp::Category* target, RollingLogAppender* file, bool straight, int messageLevel,
                  const std::string& text)
{
    if (!straight) {
        writeTo(target, messageLevel, text);
        return;
    }
    if (messageLevel == DefineLog::LEVEL_TRACE && !isTrace()) return;
    const log4cpp::Priority::Value priority = priorityOf(messageLevel);
    if (!target->isPriorityEnabled(priority)) return;
    // The time log4cpp's event would have taken.
    timeval now{};
    ::gettimeofday(&now, nullptr);
    RecordBuffers spare;
    std::string& line = recordBuffers(spare).line;
    line.clear();
    DefaultPatternLayout::appendLine(line, now.tv_sec, static_cast<int>(now.tv_usec / 1000), text);
    file->appendRecord(line);
    if (target == category && standardError != nullptr) standardError->appendMessage(priority, text);
}

data::DataLogMessage Logger::outputCode(int code, const char* fileName, const char* methodName,
                                        int line)
{
    return output(code, type::PairList(), fileName, methodName, line);
}

bool Logger::isEnabled(int code)
{
    const data::DataLogMessage* message = lookUp(code, nullptr);
    int messageLevel = message != nullptr ? message->getLogging() : DefineLog::LEVEL_FATAL;
    return messageLevel >= level;
}

}  // namespace orva3::log
