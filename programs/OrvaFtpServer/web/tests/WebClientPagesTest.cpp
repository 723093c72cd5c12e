// The web client's pages as the program carries them: every file a page
// loads (its scripts and style sheet) is served under the client's prefix
// with the type a browser runs it as, byte for byte the source's; nothing
// else is.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../WebClientPages.h"

namespace {

std::string sourceOf(const std::string& name)
{
    std::ifstream file(std::string(ORVA_SOURCE_DIR) + "/programs/OrvaFtpServer/web/client/" + name,
                       std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The files a page names in its src= and href= (below the client's prefix
// when it names them from the root, as a share's page does).
std::vector<std::string> loadedBy(const std::string& page)
{
    const std::string prefix = std::string(WebClientPages::PREFIX) + "/";
    std::vector<std::string> names;
    for (const std::string attribute : {" src=\"", " href=\""}) {
        for (std::size_t at = page.find(attribute); at != std::string::npos; at = page.find(attribute, at + 1)) {
            const std::size_t first = at + attribute.size();
            const std::size_t last = page.find('"', first);
            if (last == std::string::npos) break;
            std::string name = page.substr(first, last - first);
            // Anchors and other sites' addresses load nothing of ours.
            if (name.empty() || name.find_first_of("#:") != std::string::npos) continue;
            if (name.rfind(prefix, 0) == 0) name = name.substr(prefix.size());
            names.push_back(name);
        }
    }
    return names;
}

}  // namespace

TEST(WebClientPages, EveryFileAPageLoadsIsServedWithItsType)
{
    for (const char* page : {"index.html", "share.html"}) {
        std::string body;
        std::string type;
        ASSERT_TRUE(WebClientPages::find(page, body, type)) << page;
        EXPECT_EQ("text/html; charset=utf-8", type);
        EXPECT_EQ(sourceOf(page), body) << page;
        const std::vector<std::string> names = loadedBy(body);
        EXPECT_GE(names.size(), 4u) << page;
        for (const std::string& name : names) {
            ASSERT_TRUE(WebClientPages::find(name, body, type)) << page << " loads " << name;
            EXPECT_EQ(sourceOf(name), body) << name;
            const bool script = name.ends_with(".js");
            EXPECT_EQ(script ? "text/javascript; charset=utf-8" : "text/css; charset=utf-8", type) << name;
        }
    }
}

TEST(WebClientPages, NothingButItsOwnFilesIsServed)
{
    std::string body = "kept";
    std::string type = "kept";
    for (const char* name : {"", "missing.js", "../WebClientPages.cpp", "/index.html", "client/index.html"}) {
        EXPECT_FALSE(WebClientPages::find(name, body, type)) << name;
        EXPECT_EQ("kept", body) << name;
    }
}
