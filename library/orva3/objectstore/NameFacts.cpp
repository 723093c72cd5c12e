/*
 * Turns writers' results and listing pages into facts about names. Facts built here are marked
 * reached with status 200, so they read like a store's own successful answer.
 */
#include "orva3/objectstore/NameFacts.h"

#include <algorithm>

namespace orva3::objectstore {

void KnownNames::learnMade(const std::string& key, std::int64_t size, const std::string& etag, std::int64_t modified)
{
    // A writer of another storage over the same writers' record is not this one's.
    if (key.compare(0, prefix_.size(), prefix_) != 0) return;
    // With prefix "u/", key "u/a/b" is recorded as "a/b". Only the file's half is overwritten;
    // what is known of a folder by that name stays.
    KnownName& known = names_[key.substr(prefix_.size())];
    known.file = 1;
    known.facts = S3Client::Answer();
    known.facts.reached = true;
    known.facts.status = 200;
    known.facts.length = size;
    known.facts.etag = etag;
    // An unknown date (-1) becomes 0, and timeKnown false tells it from a real 0.
    known.facts.modified = std::max<std::int64_t>(modified, 0);
    known.timeKnown = modified >= 0;
}

void KnownNames::holdPage(const std::string& relative, int keys, S3Answers::ListPage page)
{
    page_ = std::make_shared<const S3Answers::ListPage>(std::move(page));
    pageOf_ = relative;
    pageKeys_ = keys;
}

bool readProbe(const S3Answers::ListPage& page, const std::string& key, NameKind& kind, S3Client::Answer& facts)
{
    // The object is looked for first, so a name that is both file and folder is told as a file.
    for (const S3Answers::Object& object : page.objects) {
        if (object.key != key) continue;
        facts = S3Client::Answer();
        facts.reached = true;
        facts.status = 200;
        facts.length = object.size;
        facts.modified = object.modified;
        facts.etag = object.etag;
        kind = NameKind::FILE;
        return true;
    }
    // From here on facts keeps what the caller passed in.
    const std::string folder = key + "/";
    if (std::find(page.prefixes.begin(), page.prefixes.end(), folder) != page.prefixes.end()) {
        kind = NameKind::FOLDER;
        return true;
    }
    kind = NameKind::NOTHING;
    return !page.truncated;
}

}  // namespace orva3::objectstore
