#pragma once
// What a storage can do beyond reading, listing and writing a new file from
// its start to its end: the questions an engine asks (Storage::capabilities)
// before a request that needs more, so that a storage that cannot (an object
// store cannot append, resume an upload or write at an offset) is refused up
// front with the protocol's own answer, never tried and failed halfway. The
// local disk answers every one yes.
//
// Only what an engine asks is here; each flag names the requests that ask it.
namespace orva3::storage {

struct Capabilities {
    // A writer may add at a file's end (Storage::WriteMode::APPEND): FTP's
    // APPE, SFTP's SSH_FXF_APPEND.
    bool append = false;
    // An upload may go on from an offset of a file that is there, its bytes
    // before it kept (WriteMode::AT_OFFSET): FTP's REST before STOR, and so
    // REST STREAM in FEAT.
    bool resume = false;
    // A writer may write anywhere, in any order, and set a file's size
    // (WriteMode::KEEP and EXISTING, FileWriter::writeAt away from the end
    // of what it wrote in order, FileWriter::resize): SFTP's writes at
    // offsets, its open of a file that is there without emptying it, and
    // SETSTAT's size. Without it a writer takes its bytes in order from the
    // start of a new or emptied file.
    bool writeAtOffset = false;
    // rename and renameOver move a folder with all it holds.
    bool folderRename = false;
    // rename and renameOver move an entry in one step that others never see
    // half done, renameOver replacing the target so (SFTP's
    // posix-rename@openssh.com promises it).
    bool atomicRename = false;
    // Its readers can transmit (FileReader::canTransmit).
    bool transmit = false;
    // setStatus sets times and modes (SFTP's SETSTAT).
    bool status = false;
    // space tells the room it keeps its files in (statvfs@openssh.com).
    bool space = false;
    // measure is cheap enough to count a home again whenever its account's
    // first session logs in. Without it (an object store, where a count is
    // a listing of every key) the count kept since the first one stands,
    // changed by every upload and delete.
    bool recount = false;
    // setStatus sets a file's last write, though not its mode (an object
    // store keeps the time in the object's metadata): SFTP's SETSTAT of a
    // time, FTP's MFMT, WebDAV's PROPPATCH of getlastmodified. status
    // implies it.
    bool times = false;

    // Every one: the local disk.
    static constexpr Capabilities all()
    {
        return {true, true, true, true, true, true, true, true, true, true};
    }
    // None: a storage that reads, lists and writes whole files only.
    static constexpr Capabilities none() { return {}; }

    bool operator==(const Capabilities& other) const = default;
};

}  // namespace orva3::storage
