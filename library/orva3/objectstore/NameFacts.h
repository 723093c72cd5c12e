#pragma once
// What an object store told of names while one client request is served,
// and what one folded listing tells of a name: the part of an object
// storage's per-request memory that is the same whatever the store (an S3
// bucket's keys and an Azure container's blob names are alike: "a/b" a
// file, anything below "a/b/" a folder of that name).
//
// Each request to a store costs a round trip, so a storage asks after a
// name once within a client request, forgets it all at the request's end
// and at any change it makes itself, and takes what its writers made from
// their uploads' answers rather than asking after it again.
//
// Threads: one storage's, used by the session's thread alone.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "orva3/objectstore/S3Answers.h"
#include "orva3/objectstore/S3Client.h"

namespace orva3::objectstore {

// What a name is: a file, a folder, nothing; AWAY when the store did not answer.
enum class NameKind { NOTHING, FILE, FOLDER, AWAY };

// What the store told of one name during the request being served: its
// object (-1 not asked, 0 none, 1 there with its facts; timeKnown: their
// date is the one the object keeps, a time a client set included), and
// whether a folder of its name is there (-1 not asked; with its newest
// key's date when that was asked).
struct KnownName {
    int file = -1;
    S3Client::Answer facts;
    bool timeKnown = false;
    int folder = -1;
    bool newestKnown = false;
    std::int64_t newest = 0;
};

class KnownNames {
public:
    // prefix: the account's key prefix; names are asked relative to it.
    explicit KnownNames(std::string prefix) : prefix_(std::move(prefix)) {}

    // What is known of a name. open: the storage's writers (OpenWriters):
    // once one made an object, what was learnt before may be old and is
    // dropped, but what the writers made is as the store answered them.
    template <class Open>
    KnownName& of(const std::string& relative, Open& open)
    {
        if (open.stale) {
            auto made = std::move(open.made);
            forget(open);
            for (const auto& [key, object] : made) learnMade(key, object.size, object.etag, object.modified);
        }
        return names_[relative];
    }
    // Everything dropped, what the writers made too: the request ended, or
    // the storage changed something itself.
    template <class Open>
    void forget(Open& open)
    {
        names_.clear();
        open.made.clear();
        open.stale = false;
    }

private:
    // An object a writer made (modified -1: its store told no date).
    void learnMade(const std::string& key, std::int64_t size, const std::string& etag, std::int64_t modified);

    std::string prefix_;
    std::map<std::string, KnownName> names_;
};

// What one listing of the keys that begin with a name's key, folded at
// "/", tells of the name: its object is among the keys (its facts as the
// listing gives them), or its folder's prefix "key/" among the prefixes,
// or neither. False where the page cannot tell of the folder: names that
// begin the same and sort before "key/" ("key.bak") filled a page that
// was cut before the folder's place (the object, sorted first, is told
// all the same: kind is NOTHING only when it is not there).
bool readProbe(const S3Answers::ListPage& page, const std::string& key, NameKind& kind, S3Client::Answer& facts);

}  // namespace orva3::objectstore
