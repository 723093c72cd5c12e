/*
 * Checks from one table which content type a file's name is given by its extension, and that a
 * name without a known one gets application/octet-stream.
 */
#include "orva3/storage/ContentTypes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orva3::storage {

TEST(ContentTypes, ANamesLastExtensionInAnyCaseGivesItsType)
{
    // Only the last extension of the last path part counts: "archive.tar.gz" goes by gz, and the
    // dot in "dir.pdf/inside" belongs to the folder.
    const struct {
        const char* name;
        const char* type;
    } cases[] = {
        {"report.pdf", "application/pdf"},
        {"photo.JPG", "image/jpeg"},
        {"folder/sub/notes.txt", "text/plain; charset=utf-8"},
        {"archive.tar.gz", "application/gzip"},
        {"book.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"page.Html", "text/html; charset=utf-8"},
        {"a.zip", "application/zip"},
        // What the table does not know, or no extension at all, claims nothing.
        {"data.bin", "application/octet-stream"},
        {"README", "application/octet-stream"},
        {".profile", "application/octet-stream"},
        {"trailing.", "application/octet-stream"},
        {"dir.pdf/inside", "application/octet-stream"},
        {"", "application/octet-stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(ContentTypes::ofName(c.name), c.type) << c.name;
}

}  // namespace orva3::storage
