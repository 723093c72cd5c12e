// Every row of the settings tables that has a control on its page, in a real
// sheet: the page shows the row's default, and a value out of the row's
// range is refused at Apply with the row's own message while the applied
// settings stay as they were.
#include <functional>
#include <memory>

#include "../../records/ConfigSettings.h"
#include "../../records/LogSettings.h"
#include "../../records/NetworkSettings.h"
#include "../../records/SftpSettings.h"
#include "../../records/TlsSettings.h"
#include "../../records/tests/SettingsSamples.h"
#include "../../records/DefenderSettings.h"
#include "../PageConfig.h"
#include "../PageDefender.h"
#include "../PageLog.h"
#include "../PageNetwork.h"
#include "../PageSftp.h"
#include "../PageTls.h"
#include "PageDriver.h"

using namespace pagetest;
using namespace settings_samples;

namespace {

// Runs the same checks over six settings pages, driven by the row tables that describe their
// fields. Each entry pairs a settings file with a maker for its page. For every check withPage
// puts a record into the global settings, builds a new page in its own sheet, lets the test act on
// it and closes the sheet. A row added to a table with a page control is therefore covered without
// a new test.
struct SettingsPage {
    const SettingsFile& file;
    std::function<std::unique_ptr<orva3::windows::PropertyPage>()> make;
};

// The page type is fixed by the template argument, so the maker captures nothing and can be called
// any number of times.
template <typename Page>
SettingsPage pageOf(const SettingsFile& file)
{
    return {file, [] { return std::make_unique<Page>(); }};
}

std::vector<SettingsPage> settingsPages()
{
    return {pageOf<PageConfig>(ConfigSettings::file()), pageOf<PageTls>(TlsSettings::file()),
            pageOf<PageNetwork>(NetworkSettings::file()), pageOf<PageLog>(LogSettings::file()),
            pageOf<PageDefender>(DefenderSettings::file()), pageOf<PageSftp>(SftpSettings::file())};
}

// What a row's control shows for a value.
std::string shownText(const SettingRow& row, const SettingValue& value)
{
    // Numbers are stored in a finer unit than the page shows: with a pageScale of 1024, a stored
    // 65536 would show as 64.
    return row.type == SettingType::NUMBER ? std::to_string(value.number / row.pageScale) : value.text;
}

struct SettingsPagesTest : RecordTest {
    void TearDown() override
    {
        dataLogSettings.clear();
        RecordTest::TearDown();
    }

    // The page of the file in a sheet of its own, on the record's values.
    void withPage(const SettingsPage& page, const SettingsRecord& values,
                  const std::function<void(Sheet&, HWND)>& act)
    {
        // Set before the page is made, so that it fills its controls from these values. They are
        // not put back afterwards.
        globalSettings(page.file) = values;
        std::unique_ptr<orva3::windows::PropertyPage> made = page.make();
        orva3::windows::PropertyPage other;
        Sheet sheet;
        sheet.open({{made.get(), "設定"}, {&other, "その他"}});
        act(sheet, made->getWindow());
        // Reached even when an assertion in act fails, as that only leaves act. The sheet must
        // close before the two pages it shows are destroyed.
        sheet.close();
    }
};

TEST_F(SettingsPagesTest, EveryBoundControlShowsItsRowsDefault)
{
    int shown = 0;
    for (const SettingsPage& page : settingsPages()) {
        SettingsRecord defaults(page.file);
        for (std::size_t i = 0; i < page.file.rows.size(); ++i)
            defaults.set(static_cast<int>(i), SettingRows::defaultValue(page.file.rows[i]));
        withPage(page, defaults, [&](Sheet&, HWND window) {
            for (const SettingRow& row : page.file.rows) {
                // A pageControl of 0 marks a row without a control on the page.
                if (row.pageControl == 0) continue;
                SCOPED_TRACE(std::string(page.file.path) + " " + row.element);
                ++shown;
                HWND control = GetDlgItem(window, row.pageControl);
                ASSERT_NE(nullptr, control);
                const SettingValue value = SettingRows::defaultValue(row);
                if (row.type == SettingType::SWITCH) {
                    EXPECT_EQ(value.number != 0, SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED);
                } else if (row.type == SettingType::CHOICE) {
                    // The first radio button is the default's.
                    EXPECT_EQ(BST_CHECKED, SendMessageA(control, BM_GETCHECK, 0, 0));
                    // The buttons of a choice have consecutive ids starting at pageControl, so the
                    // next id is the second option, which must be off.
                    EXPECT_EQ(BST_UNCHECKED, SendMessageA(GetDlgItem(window, row.pageControl + 1), BM_GETCHECK, 0, 0));
                } else {
                    EXPECT_EQ(shownText(row, value), win32::testing::windowText(control));
                }
            }
            EXPECT_EQ(0, isDirty);
        });
    }
    // Guards against passing on empty tables or rows that have lost their controls.
    EXPECT_LT(25, shown);
}

TEST_F(SettingsPagesTest, AValueOutOfItsRowsRangeIsRefusedWithTheRowsMessageAndChangesNothing)
{
    MessageBoxes boxes;
    int refused = 0;
    for (const SettingsPage& page : settingsPages()) {
        for (std::size_t i = 0; i < page.file.rows.size(); ++i) {
            const SettingRow& row = page.file.rows[i];
            // A page offers no choice outside the row's (its radio buttons).
            if (row.pageControl == 0 || row.type == SettingType::CHOICE) continue;
            // Copied, because a number is replaced below. The sample only tells which bound to
            // cross: with a range of 1024 to 10240 and a pageScale of 1024, "1023" or a negative
            // text becomes "0", and "10241" becomes "11".
            for (std::string text : refusedTexts(row)) {
                // A number as the page shows it, one past the row's bound.
                if (row.type == SettingType::NUMBER)
                    text = std::to_string(text.front() == '-' || std::stoll(text) < row.minimum
                                              ? row.minimum / row.pageScale - 1
                                              : row.maximum / row.pageScale + 1);
                SCOPED_TRACE(std::string(page.file.path) + " " + row.element + " = [" + text + "]");
                ++refused;
                // Serves both as the settings in force before Apply and as what they must still
                // equal after the refusal.
                const SettingsRecord before = usableRecord(page.file, static_cast<int>(i));
                withPage(page, before, [&](Sheet& sheet, HWND window) {
                    setText(GetDlgItem(window, row.pageControl), text);
                    // Set by hand, so the page counts as edited without relying on setText to
                    // report it.
                    isDirty = 1;
                    EXPECT_FALSE(sheet.apply());
                    const auto shown = boxes.taken();
                    // Exactly one message per refusal; the assertion also protects the access to
                    // the first one.
                    ASSERT_EQ(1u, shown.size());
                    EXPECT_EQ(row.pageRefusal, shown[0].text);
                    EXPECT_TRUE(globalSettings(page.file).differences(before).empty());
                });
            }
        }
    }
    EXPECT_LT(15, refused);
}

TEST_F(SettingsPagesTest, AListOfFilesShowsEachAsLinuxWritesItAndTakesThemBackSo)
{
    const SettingsPage page = pageOf<PageSftp>(SftpSettings::file());
    const SettingRow& row = SftpSettings::file().rows[SftpSettings::HOST_KEYS];
    SettingsRecord values = usableRecord(page.file, SftpSettings::HOST_KEYS);
    values.setText(SftpSettings::HOST_KEYS, "C:\\srv\\orva\\k1, C:\\srv\\k2");
    withPage(page, values, [&](Sheet& sheet, HWND window) {
        const HWND box = GetDlgItem(window, row.pageControl);
        EXPECT_EQ("/srv/orva/k1, /srv/k2", win32::testing::windowText(box));
        // Uneven spaces and a trailing comma on purpose: the stored list has two trimmed names
        // joined by ", " and no empty third one.
        setText(box, " /srv/new ,/srv/other,");
        isDirty = 1;
        EXPECT_TRUE(sheet.apply());
        EXPECT_EQ("C:\\srv\\new, C:\\srv\\other", globalSettings(page.file).getText(SftpSettings::HOST_KEYS));
    });
}

}  // namespace
