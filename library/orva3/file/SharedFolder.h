#pragma once
// One open descriptor for a folder, shared by everyone who holds that same
// folder as a root: ten thousand sessions of one home hold one descriptor
// between them, not ten thousand.
//
// A holder always opens the folder itself first (by the path or beneath
// another root, as it always has) and hands the fresh descriptor in; it gets
// back the one already held for the same folder on the same mount, when
// there is one, and the fresh one is closed. So what a holder works beneath
// is always the folder its path named at that moment: a home removed and
// made again (a new inode), or reached through another mount of the same
// file system (a read-only bind mount), is a folder of its own and gets a
// descriptor of its own. Kept while any holder holds it, closed with the
// last.
//
// Shared only for what a root needs of it: an O_PATH descriptor of a
// folder, which has no offset, no flags to change and no lock of its own,
// so no holder can tell it is not alone.
//
// Threads: adopt may be called from any thread; a SharedFolder is never
// changed after it is made.
#include <memory>

namespace orva3::file {

class SharedFolder {
public:
    // The descriptor, closed with the last holder.
    int get() const { return descriptor_; }

    // Takes the descriptor (an O_PATH folder), and gives the one held for
    // the same folder on the same mount instead when there is one (closing
    // the taken one), else the taken one, now shared. Null only for a
    // negative descriptor.
    static std::shared_ptr<const SharedFolder> adopt(int opened);

    explicit SharedFolder(int descriptor) : descriptor_(descriptor) {}
    SharedFolder(const SharedFolder&) = delete;
    SharedFolder& operator=(const SharedFolder&) = delete;

private:
    int descriptor_;
};

}  // namespace orva3::file
