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
#include <memory>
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
        fresh(open);
        return names_[relative];
    }
    // Everything dropped, what the writers made too: the request ended, or
    // the storage changed something itself.
    template <class Open>
    void forget(Open& open)
    {
        names_.clear();
        page_.reset();
        open.made.clear();
        open.stale = false;
    }

    // The first page of every key below a folder (unfolded, from its
    // start), asked for the folder's date with keys keys at most: a stat
    // of a folder and its listing follow each other within one request
    // (a PROPFIND), and the listing's first page is this same request to
    // the store. Only the last is held: one page's memory, whatever the
    // request stats.
    void holdPage(const std::string& relative, int keys, S3Answers::ListPage page);
    // The page held for a folder, handed over (no longer held), where it
    // is what a listing asking keys keys at most would be answered: asked
    // with as many, or whole (nothing left after it). Null otherwise.
    template <class Open>
    std::shared_ptr<const S3Answers::ListPage> takePage(const std::string& relative, int keys, Open& open)
    {
        fresh(open);
        if (page_ == nullptr || pageOf_ != relative || (pageKeys_ != keys && page_->truncated)) return nullptr;
        return std::move(page_);
    }

private:
    // What was learnt before a writer made an object dropped, keeping what
    // the writers made.
    template <class Open>
    void fresh(Open& open)
    {
        if (!open.stale) return;
        auto made = std::move(open.made);
        forget(open);
        for (const auto& [key, object] : made) learnMade(key, object.size, object.etag, object.modified);
    }
    // An object a writer made (modified -1: its store told no date).
    void learnMade(const std::string& key, std::int64_t size, const std::string& etag, std::int64_t modified);

    std::string prefix_;
    std::map<std::string, KnownName> names_;
    std::shared_ptr<const S3Answers::ListPage> page_;
    std::string pageOf_;
    int pageKeys_ = 0;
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
