// Every row of every settings file's table: its default written and read
// back, a value out of its range read as the default (or, in config.xml,
// kept as read) and refused by the table's check with the row's messages;
// and the tables themselves hold together (one element and one key each,
// switches that exist). The row types' own checks (prefix lists, folders,
// reply codes) with a table of cases.
#include "../AccessSettings.h"

#include <gtest/gtest.h>

#include <set>

#include "../SettingChecks.h"
#include "../SettingsCheck.h"
#include "../SettingsFiles.h"
#include "RecordsTestSupport.h"
#include "SettingsSamples.h"

namespace {

using namespace settings_samples;

// Names the file and element in a failure, since the loops below run many rows through the same
// expectations.
std::string where(const SettingsFile& file, const SettingRow& row)
{
    return std::string(file.path) + " " + row.element;
}

}  // namespace

class SettingsTableTest : public records_test::TempFolderTest {};

// For each settings file, a record of defaults is written, the raw XML is searched for each row's
// element, and the file is read into a second record that must not differ from the first.
TEST_F(SettingsTableTest, EveryRowsDefaultIsWrittenAndReadBack)
{
    for (const SettingsFile* file : SettingsFiles::all()) {
        SettingsRecord defaults(*file);
        for (std::size_t i = 0; i < file->rows.size(); ++i) {
            const SettingRow& row = file->rows[i];
            // A new record holds the defaults; config.xml's the cleared values.
            EXPECT_EQ(file->keepsValuesAsRead ? SettingRows::clearedValue(row) : SettingRows::defaultValue(row),
                      defaults.get(static_cast<int>(i)))
                << where(*file, row);
            // Set explicitly because a file with keepsValuesAsRead starts its record at cleared
            // values; without this, the text searched for below would not be what was written.
            defaults.set(static_cast<int>(i), SettingRows::defaultValue(row));
        }
        AccessSettings access;
        // Success is 1 from write but 0 from read, so the two results can't be tested alike.
        ASSERT_EQ(1, access.write(path("settings.xml"), defaults)) << file->path;
        const std::string written = readRaw("settings.xml");
        std::size_t previous = 0;
        for (const SettingRow& row : file->rows) {
            const std::string text = SettingRows::toFile(row, SettingRows::defaultValue(row));
            // An empty text is expected as a self-closed element, not as an opening and closing
            // pair.
            const std::string element = std::string("<") + row.element + (text.empty() ? "/>" : ">" + text + "</" + row.element + ">");
            const std::size_t at = written.find(element);
            EXPECT_NE(std::string::npos, at) << element;
            // A missing element leaves npos, the largest position, in previous, so the row after
            // it fails here as well; look at the first failure.
            EXPECT_LE(previous, at) << "in the table's order: " << element;
            previous = at;
        }
        SettingsRecord read(*file);
        EXPECT_EQ(0, access.read(path("settings.xml"), read)) << file->path;
        // A default must come back uncorrected, even where the row's own check refuses it, as it
        // may for a value the installation gives.
        EXPECT_TRUE(access.getCorrections().empty()) << file->path;
        EXPECT_TRUE(read.differences(defaults).empty()) << file->path;
    }
}

// Each refused text is tried twice: set in a record and checked by SettingsCheck::ofRows, then
// written into a file and read by AccessSettings.
TEST_F(SettingsTableTest, EveryValueOutOfItsRangeIsReadAsTheDefaultAndRefusedWithTheRowsMessages)
{
    // Counted because refusedTexts gives nothing for a switch, or for a row that takes all the
    // sample texts; the floor at the end keeps these loops from passing while testing next to
    // nothing.
    int refusals = 0;
    for (const SettingsFile* file : SettingsFiles::all()) {
        for (std::size_t i = 0; i < file->rows.size(); ++i) {
            const SettingRow& row = file->rows[i];
            const int index = static_cast<int>(i);
            // A number row from 0 to 10 would give -1 and 11 here; a choice or text row gives at
            // most one text.
            for (const std::string& text : refusedTexts(row)) {
                SCOPED_TRACE(where(*file, row) + " = [" + text + "]");
                ++refusals;
                // Checked by the table: the page's and the command's texts.
                SettingsRecord record = usableRecord(*file, index);
                // usableRecord has put the other rows at accepted values and turned on the switch
                // this row depends on, so a refusal can only point at this row. Setting the bad
                // value has to come after it, or it would be overwritten.
                record.set(index, SettingRows::fromFile(row, text));
                const SettingsRefusal refused = SettingsCheck::ofRows(record);
                EXPECT_EQ(index, refused.row);
                // The page's text is compared only for a row that has a control on a page; the
                // admin text below is required of every row.
                if (row.pageControl != 0) {
                    EXPECT_EQ(row.pageRefusal, refused.page);
                }
                EXPECT_FALSE(refused.admin.empty());

                // Read from a file edited by hand.
                std::string settings = std::string("<") + row.element + ">" + text + "</" + row.element + ">";
                // The switch is written after the row it governs, so the reading must not depend
                // on meeting the switch first.
                if (row.onlyWhen >= 0) {
                    const char* switchElement = file->rows[static_cast<std::size_t>(row.onlyWhen)].element;
                    settings += std::string("<") + switchElement + ">TRUE</" + switchElement + ">";
                }
                writeRaw("hand.xml", std::string("<application><") + file->group + ">" + settings + "</" +
                                         file->group + "></application>");
                // The file holds just this row and perhaps its switch. Neither the absent rows nor
                // the bad value make the reading fail: it still returns 0.
                SettingsRecord read(*file);
                AccessSettings reader;
                EXPECT_EQ(0, reader.read(path("hand.xml"), read));
                if (file->keepsValuesAsRead) {
                    // The original's reading: as it stands, for the start to refuse.
                    EXPECT_EQ(SettingRows::fromFile(row, text), read.get(index));
                    EXPECT_TRUE(reader.getCorrections().empty());
                } else {
                    // Outside the files kept as read, a bad value is replaced by the default and
                    // reported with its element and the text as it stood. The list is searched, so
                    // other corrections in it do no harm.
                    EXPECT_EQ(SettingRows::defaultValue(row), read.get(index));
                    bool recorded = false;
                    for (const SettingsCorrection& correction : reader.getCorrections())
                        recorded = recorded || (correction.element == row.element && correction.text == text);
                    EXPECT_TRUE(recorded);
                }
            }
        }
    }
    EXPECT_LT(20, refusals);
}

// Checks the tables as data, without reading or writing a file, so a new row or rule that breaks
// their conventions fails here.
TEST_F(SettingsTableTest, TheTablesHoldTogether)
{
    std::set<std::string> keys;
    for (const SettingsFile* file : SettingsFiles::all()) {
        // Made anew for each file, so two files may share an element name; keys lives outside the
        // loop because an admin key has to be unique across them all.
        std::set<std::string> elements;
        for (const SettingRow& row : file->rows) {
            SCOPED_TRACE(where(*file, row));
            EXPECT_TRUE(elements.insert(row.element).second) << "one element a row";
            EXPECT_NE(std::string(""), row.description);
            if (row.adminKey != nullptr) {
                EXPECT_TRUE(keys.insert(row.adminKey).second) << "one key a row, over every file";
                EXPECT_NE(std::string(""), row.adminName);
            }
            // Every row that can refuse says why on its page.
            if (row.pageControl != 0 && !refusedTexts(row).empty()) {
                EXPECT_NE(std::string(""), row.pageRefusal);
            }
            // onlyWhen is an index into the same file's rows, negative for none. usableRecord and
            // the hand-written file above both rely on it pointing at a switch, so moving rows
            // means adjusting it.
            if (row.onlyWhen >= 0) {
                EXPECT_EQ(SettingType::SWITCH, file->rows[static_cast<std::size_t>(row.onlyWhen)].type);
            }
            // A default the row refuses is the installation's, and describe
            // says which.
            if (!SettingRows::accepts(row, SettingRows::defaultValue(row))) {
                EXPECT_NE(nullptr, row.defaultNote);
            }
        }
        for (const SettingsRule& rule : file->rules) {
            EXPECT_NE(nullptr, rule.holds);
            EXPECT_NE(nullptr, rule.pageRefusal);
            EXPECT_NE(nullptr, rule.adminRefusal);
        }
    }
}

// The checks are called directly through their pointers, with no row, so only the check itself
// decides.
TEST(SettingRowTypes, ChecksTakeWhatTheirRowsNeedAndNothingElse)
{
    struct Case {
        SettingTextCheck check;
        const char* text;
        bool taken;
    };
    const Case cases[] = {
        {SettingChecks::isIpv4OrEmpty, "", true},
        {SettingChecks::isIpv4OrEmpty, "203.0.113.7", true},
        {SettingChecks::isIpv4OrEmpty, "010.1.1.1", false},
        {SettingChecks::isIpv4OrEmpty, "::1", false},
        {SettingChecks::isPrefix, "192.0.2.7", true},
        {SettingChecks::isPrefix, "10.0.0.0/8", true},
        {SettingChecks::isPrefix, "10.0.0.1/8", false},  // host bits set: no network
        {SettingChecks::isPrefix, "2001:db8::/32", true},
        {SettingChecks::isPrefix, "::ffff:1.2.3.4/64", false},
        {SettingChecks::isPrefix, "300.1.1.1", false},
        {SettingChecks::isPrefix, "10.0.0.0/33", false},
        {SettingChecks::isPrefix, "10.0.0.0/", false},
        {SettingChecks::isServedRoot, "C:\\srv\\ftp", true},
        {SettingChecks::isServedRoot, "C:\\", false},
        {SettingChecks::isServedRoot, "C:/", false},
        {SettingChecks::isServedRoot, "srv\\ftp", false},
        {SettingChecks::isBelowRoot, "/pub/${user}", true},
        {SettingChecks::isBelowRoot, "\\pub\\..\\..\\etc", false},
        {SettingChecks::isBelowRoot, "C:\\etc", false},
        {SettingChecks::isBelowRoot, "...", true},
        {SettingChecks::isReplyCode, "421", true},
        {SettingChecks::isReplyCode, "999", false},
        {SettingChecks::isReplyCode, "42", false},
        {SettingChecks::isReplyCode, "+21", false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.taken, c.check(c.text)) << c.text;
}

// Builds its own rows instead of taking them from the tables, so changing a real setting doesn't
// disturb these cases.
TEST(SettingRowTypes, ListsNumbersAndChoicesReadAndCheckAsTheirRowsSay)
{
    const SettingRow prefixes{.element = "allowFrom", .type = SettingType::LIST, .check = SettingChecks::isPrefix};
    // Blanks around items and empty items are dropped, and the rest is joined again with a comma
    // and one space.
    EXPECT_EQ("10.0.0.0/8, 2001:db8::/32", SettingRows::fromFile(prefixes, " 10.0.0.0/8 ,, 2001:db8::/32 ,").text);
    EXPECT_TRUE(SettingRows::accepts(prefixes, SettingRows::fromFile(prefixes, "10.0.0.0/8, 192.0.2.0/24")));
    // One bad item refuses the whole list, though the first is valid; a list without items is
    // taken.
    EXPECT_FALSE(SettingRows::accepts(prefixes, SettingRows::fromFile(prefixes, "10.0.0.0/8, nowhere")));
    EXPECT_TRUE(SettingRows::accepts(prefixes, SettingRows::fromFile(prefixes, "")));

    // Past 32 bits: a quota in bytes; text that is no number reads as 0.
    const SettingRow quota{.element = "quotaBytes", .type = SettingType::NUMBER, .minimum = 0,
                           .maximum = 1LL << 50, .unit = "bytes", .suffixes = true};
    // 5 times 2^40 is 5497558138880, far past 32 bits. The suffixes flag doesn't affect fromFile:
    // 5T reads as 0, while range still shows K, M and G.
    EXPECT_EQ(5LL << 40, SettingRows::fromFile(quota, "5497558138880").number);
    EXPECT_EQ(0, SettingRows::fromFile(quota, "5T").number);
    EXPECT_EQ("5497558138880", SettingRows::toFile(quota, SettingValue{.number = 5LL << 40}));
    // This number doesn't fit in 64 bits either; it must not wrap round to something inside the
    // range.
    EXPECT_FALSE(SettingRows::accepts(quota, SettingRows::fromFile(quota, "99999999999999999999999")));
    EXPECT_EQ("0-1125899906842624 bytes (K, M, G)", SettingRows::range(quota));

    const SettingRow store{.element = "store", .type = SettingType::CHOICE, .defaultText = "files",
                           .choices = "files|postgresql"};
    // A choice must equal one whole piece between the bars: postgres is only the start of a piece,
    // and files|postgresql is the entire list.
    EXPECT_TRUE(SettingRows::accepts(store, SettingValue{.text = "postgresql"}));
    EXPECT_FALSE(SettingRows::accepts(store, SettingValue{.text = "postgres"}));
    EXPECT_FALSE(SettingRows::accepts(store, SettingValue{.text = "files|postgresql"}));
    EXPECT_EQ("files", SettingRows::shownDefault(store));
}

// No text a row takes holds a control character, whoever offers it (the
// window, the admin command, the API, a file edited by hand); a row of
// lines takes its line breaks.
TEST(SettingRowTypes, NoTextTakesAControlCharacterButARowOfLinesItsBreaks)
{
    const SettingRow name{.element = "name"};
    const SettingRow folder{.element = "userDir", .type = SettingType::FOLDER, .check = SettingChecks::isBelowRoot};
    const SettingRow prefixes{.element = "allowFrom", .type = SettingType::LIST, .check = SettingChecks::isPrefix};
    const SettingRow lines{.element = "message", .lines = true};
    // row is a reference, so the rows above have to outlive this array. The literal "\x7F" "bob"
    // is split because the escape would otherwise take the b as another hex digit.
    const struct {
        const SettingRow& row;
        const char* text;
        bool taken;
    } cases[] = {
        {name, "bob", true},          {name, "\x7F" "bob", false},      {name, "b\tob", false},
        {name, "ボブ", true},          {folder, "/pub\x1B", false},       {prefixes, "10.0.0.0/8,\x7F", false},
        {lines, "一行目\r\n二行目", true}, {lines, "一行目\t", false},   {name, "a\r\nb", false},
    };
    // The value goes straight to accepts, not through fromFile, so no trimming or splitting can
    // remove a character before the check sees it.
    for (const auto& c : cases) EXPECT_EQ(c.taken, SettingRows::accepts(c.row, SettingValue{.text = c.text})) << c.text;
}
