#include "orva3/objectstore/NameFacts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orva3/objectstore/ObjectFiles.h"

namespace orva3::objectstore {
namespace {

S3Answers::Object object(const std::string& key, std::int64_t size)
{
    S3Answers::Object made;
    made.key = key;
    made.size = size;
    made.modified = 1765000000;
    made.etag = "\"e-" + key + "\"";
    return made;
}

// A folded page of the keys that begin with "home/a" and what it tells of
// the name "home/a": which objects and folders it lists, whether it was cut.
TEST(NameFactsTest, AFoldedListingTellsAFileAFolderOrNeither)
{
    struct Case {
        const char* what;
        std::vector<S3Answers::Object> objects;
        std::vector<std::string> prefixes;
        bool truncated;
        NameKind kind;
        bool told;
    };
    const std::vector<Case> cases = {
        {"nothing begins with it", {}, {}, false, NameKind::NOTHING, true},
        {"its object, first as it sorts", {object("home/a", 7), object("home/a.bak", 9)}, {}, false, NameKind::FILE,
         true},
        {"its object in a cut page", {object("home/a", 7)}, {}, true, NameKind::FILE, true},
        {"its folder", {object("home/a-1", 1)}, {"home/a/"}, false, NameKind::FOLDER, true},
        {"a folder that only begins as it", {}, {"home/ab/"}, false, NameKind::NOTHING, true},
        {"an object that only begins as it", {object("home/a.bak", 9), object("home/ab", 1)}, {}, false,
         NameKind::NOTHING, true},
        // "home/a.bak" sorts before "home/a/": a cut page cannot say there
        // is no folder, only that there is no object.
        {"names before its folder's place in a cut page", {object("home/a.bak", 9)}, {}, true, NameKind::NOTHING,
         false},
    };
    for (const Case& each : cases) {
        S3Answers::ListPage page;
        page.objects = each.objects;
        page.prefixes = each.prefixes;
        page.truncated = each.truncated;
        NameKind kind = NameKind::AWAY;
        S3Client::Answer facts;
        EXPECT_EQ(readProbe(page, "home/a", kind, facts), each.told) << each.what;
        EXPECT_EQ(kind, each.kind) << each.what;
        if (each.kind == NameKind::FILE) {
            EXPECT_TRUE(facts.ok()) << each.what;
            EXPECT_EQ(facts.length, 7) << each.what;
            EXPECT_EQ(facts.modified, 1765000000) << each.what;
            EXPECT_EQ(facts.etag, "\"e-home/a\"") << each.what;
        }
    }
}

TEST(NameFactsTest, WhatAWriterMadeReplacesWhatWasLearntBefore)
{
    KnownNames known("site/acme/");
    OpenUploads open;
    known.of("old.txt", open).file = 0;
    known.of("sub", open).folder = 1;
    EXPECT_EQ(known.of("old.txt", open).file, 0);

    // Two objects made, one of them with a time a client set, and one of
    // another account's prefix sharing the record.
    open.made["site/acme/sub/new.txt"] = {1024, "\"v1\"", 1765000123};
    open.made["site/acme/untimed.txt"] = {5, "\"v2\"", -1};
    open.made["site/acmf/top.txt"] = {9, "\"v3\"", 1};
    open.stale = true;

    const KnownName made = known.of("sub/new.txt", open);
    EXPECT_FALSE(open.stale);
    EXPECT_TRUE(open.made.empty());
    EXPECT_EQ(made.file, 1);
    EXPECT_EQ(made.facts.length, 1024);
    EXPECT_EQ(made.facts.etag, "\"v1\"");
    EXPECT_EQ(made.facts.modified, 1765000123);
    EXPECT_TRUE(made.timeKnown);
    EXPECT_EQ(made.folder, -1);
    const KnownName untimed = known.of("untimed.txt", open);
    EXPECT_EQ(untimed.file, 1);
    EXPECT_FALSE(untimed.timeKnown);
    // What was learnt before the change is asked again.
    EXPECT_EQ(known.of("old.txt", open).file, -1);
    EXPECT_EQ(known.of("sub", open).folder, -1);
    // Another prefix's object (of the same length) is not this storage's name.
    EXPECT_EQ(known.of("top.txt", open).file, -1);

    // The request's end forgets everything, what was made too.
    open.made["site/acme/late.txt"] = {1, "\"v4\"", 2};
    open.stale = true;
    known.forget(open);
    EXPECT_EQ(known.of("sub/new.txt", open).file, -1);
    EXPECT_EQ(known.of("late.txt", open).file, -1);
}

// A folder's first page, held when its stat asked it, is handed to a
// listing of that folder alone, once, where it is what the listing would
// be answered; a change or the request's end drops it.
TEST(NameFactsTest, AHeldPageIsHandedOnlyWhereItIsTheListingsOwn)
{
    const struct {
        const char* what;
        const char* heldFor;
        int heldKeys;
        bool truncated;
        const char* askedFor;
        int askedKeys;
        bool handed;
    } cases[] = {
        {"the same folder, as many keys", "sub", 1000, true, "sub", 1000, true},
        {"another folder", "sub", 1000, false, "other", 1000, false},
        {"a folder below it", "sub", 1000, false, "sub/deeper", 1000, false},
        {"a whole page asked with fewer keys", "sub", 1000, false, "sub", 5000, true},
        {"a cut page asked with fewer keys", "sub", 1000, true, "sub", 5000, false},
        {"the top", "", 1000, true, "", 1000, true},
    };
    for (const auto& each : cases) {
        KnownNames known("site/acme/");
        OpenUploads open;
        S3Answers::ListPage page;
        page.objects.push_back({"site/acme/sub/a.txt", 3, 1765000000, "\"e\""});
        page.truncated = each.truncated;
        known.holdPage(each.heldFor, each.heldKeys, page);
        const auto handed = known.takePage(each.askedFor, each.askedKeys, open);
        EXPECT_EQ(handed != nullptr, each.handed) << each.what;
        if (handed != nullptr) {
            EXPECT_EQ(handed->objects.at(0).key, "site/acme/sub/a.txt") << each.what;
        }
        // Handed once (a second listing asks the store itself); where it
        // was not, it is still there for its own folder's listing.
        EXPECT_EQ(known.takePage(each.heldFor, each.heldKeys, open) != nullptr, !each.handed) << each.what;
    }

    const auto dropped = [](auto drop) {
        KnownNames known("site/acme/");
        OpenUploads open;
        known.holdPage("sub", 1000, S3Answers::ListPage());
        drop(known, open);
        return known.takePage("sub", 1000, open) == nullptr;
    };
    EXPECT_TRUE(dropped([](KnownNames& known, OpenUploads& open) { known.forget(open); })) << "the request's end";
    EXPECT_TRUE(dropped([](KnownNames&, OpenUploads& open) { open.stale = true; })) << "a writer made an object";
    // Asking after another name keeps it.
    EXPECT_FALSE(dropped([](KnownNames& known, OpenUploads& open) { known.of("other", open).file = 0; }))
        << "another name asked after";
}

}  // namespace
}  // namespace orva3::objectstore
