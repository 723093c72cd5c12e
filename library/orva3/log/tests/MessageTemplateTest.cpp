// A message cut once fills exactly as fillPlaceholders fills the whole text,
// for every shape of markers and values a catalogue or a record may hold.
#include "orva3/log/MessageTemplate.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "orva3/UtilityString.h"
#include "orva3/type/PairList.h"

using orva3::log::MessageTemplate;
using orva3::type::PairList;

// Expected texts are computed by fillPlaceholders, not spelled out, so this pins agreement between
// the two, over 15 texts times 5 lists, 75 comparisons.
TEST(MessageTemplateTest, FillsAsFillPlaceholdersDoes) {
    const std::vector<std::string> texts = {
        "",
        "plain text",
        "%USER%",
        "user %USER% from %IPADDRESS%:%PORT%",
        "%user% lower-case key, %User% mixed",
        "100%% done, %%USER%% is no key",
        "%%%USER%%%",
        "odd %USER",
        "%",
        "%%",
        "%%%",
        "%USER%%USER%",
        "%MISSING% stays empty",
        "接続しました。%USER%(%IPADDRESS%)",
        "%ファイル% double-byte key",
    };
    std::vector<std::pair<std::string, std::string>> none;
    // Some keys differ only in case or in character width, and the value %USER% looks like a
    // marker itself, so filling that scanned its own result again would show.
    const std::vector<std::vector<std::pair<std::string, std::string>>> valueLists = {
        none,
        {{"USER", "alice"}, {"IPADDRESS", "127.0.0.1"}, {"PORT", "2121"}},
        {{"user", "lower"}, {"USER", "second"}, {"EXTRA", "left over"}},
        {{"ファイル", "名前.txt"}, {"ﾌｧｲﾙ", "half"}, {"USER", "%USER%"}},
        {{"", "no key"}, {"PORT", ""}},
    };
    for (const std::string& text : texts) {
        // Cut outside the inner loop, so one template serves all five lists and anything a fill
        // left behind in it would upset the next.
        const MessageTemplate cut(text);
        for (const auto& list : valueLists) {
            PairList values;
            for (const auto& [key, value] : list) values.add(key, value);
            // The text already there must survive, as fill has to append to its target, not
            // replace it.
            std::string filled = "head:";
            cut.fill(values, filled);
            // This reads the same values after fill has run, so a pair that fill removed would be
            // missing here.
            EXPECT_EQ(filled, "head:" + orva3::UtilityString::fillPlaceholders(text, values, "%", true))
                << "text [" << text << "] with " << list.size() << " values";
        }
    }
}
