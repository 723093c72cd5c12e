#pragma once
// The library's logger: the message catalogue, and one log4cpp category
// ("orvasys.logger") writing through a rolling file appender. A line is
//   yyyy/mm/dd hh:mm:ss.mmm LEVEL C0000000 file(method|line) :text CR LF
// with the five-character level name; the server's log reader parses it back.
//
// Records of the codes named by setSecurityCodes (failed logins, refusals,
// rule hits, administrators' actions) also go to a log file of their own,
// the security log, set up by initializeSecurity in the same form: there
// ordinary records cannot push them out. The journal (addStandardError)
// shows each record once.
//
// A value put into a record is shown as RecordText shows it: no client's
// text breaks a record into lines, reaches a terminal raw, or stops a
// strict Shift_JIS reader. The files hold the records in Shift_JIS, or in
// UTF-8 (setEncoding); the journal in UTF-8.
//
// Callers ask isEnabled first and call output only when it answers true.
// A place written often is a RecordPlace, whose message and head the
// logger finds once; a session's records that begin with the same values
// go through its RecordLead.
//
// Threads: setMessageList, setSecurityCodes, setEncoding and initialize run
// on one thread before any other thread writes records; afterwards the
// catalogue is only read, a record is made in its thread's own buffers,
// and the files take concurrent writes (RollingLogAppender, LogFile). The
// one lock here is taken the first time a place writes after a catalogue
// was set.
#include <atomic>
#include <memory>
#include <span>
#include <string_view>
#include <string>
#include <unordered_map>
#include <vector>

#include "orva3/data/DataLogMessage.h"
#include "orva3/data/DataLogMessageList.h"
#include "orva3/data/DataLogProperty.h"
#include "orva3/log/RecordLead.h"
#include "orva3/log/RecordPlace.h"
#include "orva3/log/RecordValue.h"
#include "orva3/type/PairList.h"

namespace log4cpp {
class Category;
class Layout;
}  // namespace log4cpp

namespace orva3::log {

class RollingLogAppender;
class MessageTemplate;

class Logger {
public:
    Logger() = delete;

    static void setMessageList(const data::DataLogMessageList& list);
    // Adds a rolling file appender with the property's file, size limit,
    // backup count and pattern ("%n" ends a line with CR LF), then sets the
    // level. Runs once: a second call adds a second appender.
    static void initialize(const data::DataLogProperty& property);
    // The security log: a second rolling file appender with the property's
    // file, size limit and backup count, in the log's layout; the level is
    // the log's. Runs once, after initialize.
    static void initializeSecurity(const data::DataLogProperty& property);
    // The codes whose records the security log holds besides the log.
    static void setSecurityCodes(const std::vector<int>& codes);
    // The code's records go to the security log too.
    static bool isSecurity(int code);
    // Also writes every record to standard error, one line each, in UTF-8,
    // behind the syslog priority prefix that systemd's journal reads
    // ("<6>INFO  C2000018 ..."): the service's journal. The file stays as
    // it is. Call after initialize, once.
    static void addStandardError();
    // Removes every appender and shuts log4cpp down.
    static void shutdown();
    static void setLevel(int level);
    static int getLevel();
    // The files' encoding (the journal's is UTF-8 whatever this is); set
    // before initialize.
    enum class Encoding { SHIFT_JIS, UTF8 };
    static void setEncoding(Encoding encoding);
    static Encoding getEncoding();
    static bool isTrace();

    // The records this thread makes from now on wait and go to the file
    // together at releaseRecords (or when the thread ends): a session holds
    // them while it works on a command and releases them before its reply.
    // writeHeldRecords writes them and goes on holding.
    static void holdRecords();
    static void writeHeldRecords();
    static void releaseRecords();

    // Straight to the category; the root priority decides what is written.
    // trace writes (at log4cpp DEBUG) only while the level is TRACE.
    static void trace(std::string text);
    static void debug(std::string text);
    static void info(std::string text);
    static void warn(std::string text);
    static void error(std::string text);
    static void fatal(std::string text);
    // By level; FATAL and any unknown level write at fatal.
    static void write(int level, std::string text);

    // The first catalogue message with the code into target; false (target
    // untouched) when there is none.
    static bool findMessage(int code, data::DataLogMessage& target);
    // "C%07d".
    static std::string formatCode(int code);
    // "file(method|line)".
    static std::string formatLocation(const char* fileName, const char* methodName, int line);
    // Writes one line at the message's level (FATAL for a code missing from
    // the catalogue, with the undefined-message text). Answers the catalogue
    // message as stored, or a cleared one.
    static data::DataLogMessage output(int code, const type::PairList& values, const char* fileName,
                                       const char* methodName, int line);
    static data::DataLogMessage outputCode(int code, const char* fileName,
                                           const char* methodName, int line);
    // The record output writes, from values seen where they are. The line
    // is made in this thread's own buffers, without the printf family, and
    // handed to the log's file (and the journal) straight, without a
    // log4cpp event, while they are the log's only appenders and the file
    // has the default layout: once the buffers have grown, a record
    // allocates nothing (but for the journal's line, made in UTF-8 anew).
    static void record(int code, RecordValues values, const char* fileName, const char* methodName,
                       int line);
    // The same for a place, its message and head found once.
    static void record(const RecordPlace& place, RecordValues values);
    // The same with the lead's values before these, the place's message
    // filled with the lead's values once for as long as they stay; the
    // following values are those of the place's keys, in their order.
    static void record(RecordLead& lead, const RecordPlace& place, std::span<const std::string_view> following);
    // The message's level (FATAL when unknown) is at least the current level.
    static bool isEnabled(int code);
    static bool isEnabled(const RecordPlace& place)
    {
        const Entry* entry = entryOf(place);
        return (entry != nullptr ? entry->level : FATAL_LEVEL) >= level;
    }
    // The place's code is one of the security codes.
    static bool isSecurity(const RecordPlace& place);

private:
    // What a record of a catalogue message needs, kept for its code.
    struct Entry {
        const data::DataLogMessage* message;
        const MessageTemplate* filled;
        int level;
        bool security;
    };
    // Looks the category up during static initialisation.
    struct Setup {
        Setup();
    };
    static Setup setup;

    static log4cpp::Category* category;
    static std::vector<data::DataLogMessage> messageList;
    // Built with the list: where each code's first message stands, and its
    // text cut once for filling (a record then neither searches the list
    // nor splits the text).
    static const Entry* lookUp(int code);
    // The place's entry (null for a code the catalogue lacks), its head
    // made when this catalogue has not made it yet.
    static const Entry* entryOf(const RecordPlace& place)
    {
        if (place.catalogue.load(std::memory_order_acquire) == catalogueNumber.load(std::memory_order_relaxed))
            [[likely]] return static_cast<const Entry*>(place.entry);
        return findEntry(place);
    }
    static const Entry* findEntry(const RecordPlace& place);
    // The level of a code the catalogue lacks.
    static constexpr int FATAL_LEVEL = 5;
    // The entries of the catalogue and the security codes, and a new
    // catalogue number.
    static void makeEntries();
    // The record's text, made in out after its head, to the log (and the
    // security log): in the files' encoding, behind the time.
    static void finish(const Entry* entry, int level, std::string& text, std::size_t converted);
    // A led record made straight in the file's buffer, when the files are
    // written straight, its values are plain and have the keys the form
    // was made for: true (written, or left out by the level); false,
    // nothing done, otherwise.
    static bool writeInPlace(const Entry* entry, RecordLead::Form& form, std::span<const std::string_view> following);
    // A led record that writeInPlace did not write (or a form to make).
    static void recordLed(const Entry* entry, RecordLead& lead, RecordLead::Form& form, bool stale,
                          const RecordPlace& place, std::span<const std::string_view> following);
    static void writeTo(log4cpp::Category* target, int level, const std::string& text);
    // writeTo, straight to file (and the journal, for the log) when direct.
    static void emit(log4cpp::Category* target, RollingLogAppender* file, bool direct, int level,
                     const std::string& text);
    // "LEVEL C0000000 file(method|line) :" onto out.
    static void appendHead(std::string& out, int level, int code, const char* fileName,
                           const char* methodName, int line);
    static std::vector<Entry> entries;
    // Codes 1000000-4999999 whose last six digits are below 1024 (every
    // code the programs write) index entries straight; others by the map.
    static std::vector<int> directIndex;
    static std::unordered_map<int, std::size_t> messageIndex;
    static std::vector<std::unique_ptr<MessageTemplate>> messageTemplates;
    // Counts the catalogues set (and encodings chosen): what places and
    // leads made for an earlier one is made again.
    static std::atomic<unsigned> catalogueNumber;
    // Counts the changes of what decides how a record goes out (files,
    // level, encoding, journal): a lead's form finds its way again.
    static std::atomic<unsigned> setupNumber;
    enum Way : unsigned char { LEFT_OUT, IN_PLACE, THROUGH };
    static Way wayOf(const Entry* entry, const MessageTemplate::Bound& bound);
    static std::string undefinedMessage;
    static RollingLogAppender* appender;
    static log4cpp::Layout* layout;
    static log4cpp::Category* securityCategory;
    static RollingLogAppender* securityAppender;
    // The file (the security file) is its category's only appender, but
    // for the journal, and has the default layout: records skip log4cpp.
    static bool direct;
    static bool securityDirect;
    static std::vector<int> securityCodes;
    static int level;
    // log4cpp's root priority of level, kept to compare with.
    static int rootPriority;
    static Encoding encoding;
};

}  // namespace orva3::log
