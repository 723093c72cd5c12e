#include "orva3/log/Logger.h"

#include <cstdio>

#include <log4cpp/AppenderSkeleton.hh>
#include <log4cpp/Category.hh>
#include <log4cpp/PatternLayout.hh>
#include <log4cpp/Priority.hh>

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

protected:
    void _append(const log4cpp::LoggingEvent& event) override
    {
        // log4cpp's priorities are the syslog levels times 100; FATAL (0,
        // emergency) is one program's failure, told as critical.
        int priority = event.priority / 100;
        if (priority < 2) priority = 2;
        if (priority > 7) priority = 7;
        std::string line = "<" + std::to_string(priority) + ">" + toOneUtf8Line(event.message) + "\n";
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

private:
    static std::string toOneUtf8Line(const std::string& sjis)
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

}  // namespace

void Logger::addStandardError()
{
    category->addAppender(new StandardErrorAppender());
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
    }
    setLevel(property.getLevel());
}

void Logger::initializeSecurity(const data::DataLogProperty& property)
{
    securityAppender = makeAppender("security.file", property);
    if (securityAppender == nullptr) return;
    securityAppender->setLayout(makeLayout(property));
    securityCategory->addAppender(securityAppender);
}

void Logger::shutdown()
{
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

std::string Logger::formatCode(int code)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "C%07d", code);
    return buffer;
}

std::string Logger::formatLocation(const char* fileName, const char* methodName, int line)
{
    // Built as a growing text: no limit on the names' length.
    std::string result = fileName == nullptr ? "" : fileName;
    result += "(";
    result += methodName == nullptr ? "" : methodName;
    result += "|";
    result += std::to_string(line);
    result += ")";
    return result;
}

data::DataLogMessage Logger::output(int code, const type::PairList& values, const char* fileName,
                                    const char* methodName, int line)
{
    const MessageTemplate* filled = nullptr;
    bool security = false;
    const data::DataLogMessage* message = lookUp(code, &filled, &security);
    int messageLevel = message != nullptr ? message->getLogging() : DefineLog::LEVEL_FATAL;

    std::string text = UtilityLog::toLevelName(messageLevel);
    text += " ";
    text += formatCode(code);
    text += " ";
    text += formatLocation(fileName, methodName, line);
    text += " ";
    text += ":";
    if (message != nullptr) {
        filled->fill(values, text);
    } else {
        type::PairList withCode = values;
        withCode.add("CODE", formatCode(code));
        // Cut as the catalogue's texts are, so its values are escaped alike.
        MessageTemplate(undefinedMessage).fill(withCode, text);
    }
    write(messageLevel, text);
    if (security) writeTo(securityCategory, messageLevel, text);
    return message != nullptr ? *message : data::DataLogMessage();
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
