/*
 * Gives names to the fixed texts and int codes of file work; the texts are defined in the .cpp,
 * the ints are compile-time constants.
 */
#pragma once

#include <string>

namespace orva3::define {

// Line-end and path texts, file open modes and results, share flags and
// the flags that say what a directory scan collects.
class DefineFile {
public:
    DefineFile() = delete;

    static const std::string TEXT_LF;
    static const std::string TEXT_CR;
    static const std::string NEWLINE_LF;
    static const std::string NEWLINE_CRLF;
    static const std::string NEWLINE_CR;
    static const std::string TEXT_COLON;
    static const std::string TEXT_BACKSLASH;
    static const std::string TEXT_SLASH;
    static const std::string TEXT_PERIOD;

    // Plain numbers, not bits: MODE_ALL is a value of its own, and MODE_READ | MODE_WRITE would
    // give 3, which is MODE_APPEND.
    static constexpr int MODE_READ = 1;
    static constexpr int MODE_WRITE = 2;
    static constexpr int MODE_APPEND = 3;
    static constexpr int MODE_ALL = 4;

    static constexpr int RESULT_OK = 1;
    static constexpr int RESULT_FAILED = -1;
    static constexpr int RESULT_EXISTS = -2;

    // READ_EOF has the same value as RESULT_FAILED, so a number must be judged by the group it
    // comes from.
    static constexpr int READ_EOF = -1;
    static constexpr int READ_ERROR = -2;

    static constexpr int SHARE_DELETE = 4;
    static constexpr int SHARE_READ = 1;
    static constexpr int SHARE_WRITE = 2;

    static constexpr int INFO_NAME = 2;
    static constexpr int INFO_ATTRIBUTE = 4;
    static constexpr int INFO_SIZE = 8;
    static constexpr int INFO_TIME = 16;
    static constexpr int INFO_DOMAIN = 32;
    static constexpr int INFO_OWNER = 64;
    static constexpr int INFO_GROUP = 128;
    static constexpr int INFO_SECURITY = 256;
    // 2 + 4 + 8 + 16 = 30; INFO_ALL adds 32, 64, 128 and 256 and comes to 510.
    static constexpr int INFO_BASIC = INFO_NAME | INFO_ATTRIBUTE | INFO_SIZE | INFO_TIME;
    static constexpr int INFO_ALL = INFO_BASIC | INFO_DOMAIN | INFO_OWNER | INFO_GROUP | INFO_SECURITY;
};

} // namespace orva3::define
