#pragma once
// What a read of one data file saw of it (config.xml, account.xml, ...):
// whether it was there and a SHA-256 of its bytes. The server keeps the
// stamp of each file it read with the settings read from it; before it
// writes the file back it takes the stamp again, and a file whose stamp
// changed was edited meanwhile (by hand: orva-ftpd-admin edits under the
// data folder's lock and tells the server, whose reload stamps the file
// again), so it is not written over.
//
// The stamp is taken just before the file is parsed: a change that falls
// between the two makes the file differ from its stamp later, and the
// server keeps it rather than lose it.
#include <string>

class DataFileStamp {
public:
    // No read yet: unlike any stamp a read takes.
    DataFileStamp() = default;

    // The file at a Win32 path as it is now. A file that cannot be read
    // (another error than its absence) gets a stamp unlike every other,
    // itself included: nothing is written over what could not be looked at.
    static DataFileStamp of(const std::string& path);

    // The file was read and is as it was then.
    bool sameAs(const DataFileStamp& other) const;

private:
    enum class State { NOT_TAKEN, MISSING, PRESENT, UNREADABLE };
    State state = State::NOT_TAKEN;
    std::string digest;
};
