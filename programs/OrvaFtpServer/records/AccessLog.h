#pragma once
// Reads the server's log file back into log records. Every call reads the
// whole file anew (only the named file, not the rolled-over copies), in
// chunks, while the logger may go on writing and rolling it.
//
// A line is "yyyy/mm/dd hh:mm:ss.mmm LEVEL C0000000 file(method|line) :text"
// with a five-byte level, ended by CR LF (a lone CR or LF is text). The log
// is Shift_JIS or UTF-8 (log.xml's logEncoding), and a file whose encoding
// changed holds both: each line is read in the encoding it is valid in,
// the expected one first, and its records hold Shift_JIS as all text does. A line
// of another form continues the record before it ("<LF>" and the line are
// added to its message) or, before the first record, is dropped. A last line
// without its CR LF is left for a later call.
//
// Stops early, with the records made so far, once isExitConfirmed is set.
// No state: one object per reading, on any thread.
#include <string>

#include "DataLog.h"
#include "orva3/container/ArrayList.h"

class AccessLog {
public:
    // The log file's line end.
    static const char* const LINE_END;
    // The log line, for the library's format matcher and scanner.
    static const char* const LINE_FORMAT;
    // Joins the lines of one record's message.
    static const char* const CONTINUATION_MARK;
    // Bytes asked for per read.
    static constexpr int CHUNK_SIZE = 1023;

    AccessLog();
    ~AccessLog();

    // The file's records in file order, numbered from 1; empty for a file
    // that is missing or cannot be opened.
    orva3::container::ArrayList<DataLog> read(std::string path);
    // The log is expected in UTF-8 (else Shift_JIS).
    void setUtf8Expected(bool utf8);
    // A line as read from the file, in the records' Shift_JIS: a UTF-8
    // line's characters without a Shift_JIS form shown as escapes.
    static std::string toRecordText(const std::string& line, bool utf8Expected);
    // One log line cut into a record (id left 0); false for a line of
    // another form, which continues the record before it.
    static bool parseLine(const std::string& line, DataLog& record);
    // Appends the file's complete lines, without their CR LF.
    void readLines(std::string path, orva3::container::ArrayList<std::string>& lines);
    // Appends the complete lines of text; rest gets what follows the last
    // CR LF.
    void splitLines(std::string text, orva3::container::ArrayList<std::string>& lines,
                    std::string& rest);

private:
    bool utf8Expected = false;
};
