#pragma once
// One place in the code that writes one record: its message number, the
// source file, the method and the line, as literal texts. A place is a
// static object where the record is written; the logger finds the place's
// message in the catalogue once and keeps it here with the record's head
// ("LEVEL C0000000 file(method|line) :"), so that a record of the place
// neither searches the catalogue nor formats its head again.
//
// A place whose records begin with a session's lead (RecordLead) names the
// keys of the values that follow the lead's, in the order they are given.
//
// Threads: what the logger keeps is written once per catalogue, under the
// logger's lock, and published through `catalogue`; afterwards only read.
#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <span>

namespace orva3::log {

class RecordPlace {
public:
    static constexpr std::size_t MOST_KEYS = 8;

    constexpr RecordPlace(int code, const char* fileName, const char* methodName, int line,
                          std::initializer_list<const char*> followingKeys = {})
        : code(code), fileName(fileName), methodName(methodName), line(line)
    {
        for (const char* key : followingKeys)
            if (keyCount < MOST_KEYS) keys[keyCount++] = key;
    }
    RecordPlace(const RecordPlace&) = delete;
    RecordPlace& operator=(const RecordPlace&) = delete;

    int getCode() const { return code; }
    const char* getFileName() const { return fileName; }
    const char* getMethodName() const { return methodName; }
    int getLine() const { return line; }
    // The keys of the values that follow a lead's.
    std::span<const char* const> getKeys() const { return std::span<const char* const>(keys, keyCount); }

    // The longest head a place keeps; a longer one is made at each record.
    static constexpr std::size_t HEAD_SIZE = 160;

private:
    friend class Logger;
    const int code;
    const char* const fileName;
    const char* const methodName;
    const int line;
    const char* keys[MOST_KEYS] = {};
    std::size_t keyCount = 0;
    // The catalogue the rest was found in (0: none yet).
    mutable std::atomic<unsigned> catalogue{0};
    // The message's entry in the logger (null: a code the catalogue lacks).
    mutable const void* entry = nullptr;
    mutable char head[HEAD_SIZE] = {};
    mutable std::size_t headLength = 0;
};

}  // namespace orva3::log
