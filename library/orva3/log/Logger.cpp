#include "orva3/log/Logger.h"

#include <cstdio>

#include <log4cpp/Category.hh>
#include <log4cpp/PatternLayout.hh>
#include <log4cpp/Priority.hh>

#include <win32/path.h>

#include "orva3/UtilityLog.h"
#include "orva3/UtilityString.h"
#include "orva3/define/DefineLog.h"
#include "orva3/define/InitOrder.h"
#include "orva3/define/StaticFinalizer.h"
#include "orva3/log/RollingLogAppender.h"

namespace orva3::log {

using define::DefineLog;

// Built before every ordinary static object and destroyed after them, so a
// static object may log while it is built or destroyed.

log4cpp::Category* Logger::category = nullptr;
Logger::Setup::Setup()
{
    category = &log4cpp::Category::getInstance("orvasys.logger");
}
Logger::Setup Logger::setup ORVA_INIT_ORDER(ORVA_ORDER_LOG_LOGGER);
std::vector<data::DataLogMessage> Logger::messageList ORVA_INIT_ORDER(ORVA_ORDER_LOG_LOGGER);
std::string Logger::undefinedMessage ORVA_INIT_ORDER(ORVA_ORDER_LOG_LOGGER) =
    "メッセージコード(%CODE%)は、メッセージリストに存在しません。";
RollingLogAppender* Logger::appender = nullptr;
log4cpp::PatternLayout* Logger::layout = nullptr;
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

}  // namespace

void Logger::setMessageList(const data::DataLogMessageList& list)
{
    messageList = list.getMessages();
}

void Logger::initialize(const data::DataLogProperty& property)
{
    // log4cpp opens the file itself: it gets the Linux form of the path.
    // A path without one gets no appender, so nothing is written anywhere
    // unexpected.
    std::string linuxPath;
    if (win32::toLinuxPath(property.getFileName(), linuxPath)) {
        int maxFileSize = property.getMaxFileSize();
        int maxBackupIndex = property.getMaxBackupIndex();
        appender = new RollingLogAppender(
            "root.file", linuxPath, static_cast<size_t>(maxFileSize < 0 ? 0 : maxFileSize),
            static_cast<unsigned int>(maxBackupIndex < 0 ? 0 : maxBackupIndex), true, 0644);
        layout = new log4cpp::PatternLayout();
        try {
            layout->setConversionPattern(withCrLf(property.getPattern()));
        } catch (const log4cpp::ConfigureFailure&) {
            layout->setConversionPattern(withCrLf(data::DataLogProperty::DEFAULT_PATTERN));
        }
        appender->setLayout(layout);
        category->addAppender(appender);
    }
    setLevel(property.getLevel());
}

void Logger::shutdown()
{
    category->removeAllAppenders();
    log4cpp::Category::shutdown();
    appender = nullptr;
    layout = nullptr;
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
    switch (messageLevel) {
    case DefineLog::LEVEL_TRACE:
        trace(text);
        break;
    case DefineLog::LEVEL_DEBUG:
        debug(text);
        break;
    case DefineLog::LEVEL_INFO:
        info(text);
        break;
    case DefineLog::LEVEL_WARN:
        warn(text);
        break;
    case DefineLog::LEVEL_ERROR:
        error(text);
        break;
    default:
        fatal(text);
        break;
    }
}

bool Logger::findMessage(int code, data::DataLogMessage& target)
{
    for (const data::DataLogMessage& message : messageList) {
        if (message.getCode() == code) {
            target = message;
            return true;
        }
    }
    return false;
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

data::DataLogMessage Logger::output(int code, type::PairList values, const char* fileName,
                                    const char* methodName, int line)
{
    data::DataLogMessage message;
    bool found = findMessage(code, message);
    int messageLevel = found ? message.getLogging() : DefineLog::LEVEL_FATAL;

    std::string text = UtilityLog::toLevelName(messageLevel);
    text += " ";
    text += formatCode(code);
    text += " ";
    text += formatLocation(fileName, methodName, line);
    text += " ";
    text += ":";
    if (found) {
        text += UtilityString::fillPlaceholders(message.getContents(), values, "%", true);
    } else {
        values.add("CODE", formatCode(code));
        text += UtilityString::fillPlaceholders(undefinedMessage, values, "%", true);
    }
    write(messageLevel, text);
    return message;
}

data::DataLogMessage Logger::outputCode(int code, const char* fileName, const char* methodName,
                                        int line)
{
    return output(code, type::PairList(), fileName, methodName, line);
}

bool Logger::isEnabled(int code)
{
    data::DataLogMessage message;
    int messageLevel = findMessage(code, message) ? message.getLogging() : DefineLog::LEVEL_FATAL;
    return messageLevel >= level;
}

}  // namespace orva3::log
