// The font and image holders: exactly the values given, released once,
// shared images never released.
#include <win32/file.h>

#include "orva3/windows/Font/Font.h"
#include "orva3/windows/Image/Image.h"
#include "../../Procedure/tests/ToolkitFixture.h"

using orva3::windows::Font;
using orva3::windows::Image;

namespace {

// The arguments after the weight are italic 0, underline 1 and escapement 900 (90 degrees, in
// tenths), so swapping any two of them would show in the LOGFONT. Width and orientation are not
// passed and must come back as 0.
TEST(FontTest, CreateTakesEscapementAfterUnderlineAndFillsTheRest) {
    Font font;
    EXPECT_EQ(font.destroy(), 0);  // nothing held
    HFONT handle = font.create(20, "ＭＳ ゴシック", FW_BOLD, 0, 1, 900, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0);
    ASSERT_NE(handle, nullptr);
    LOGFONTA log{};
    // GetObjectA returns the number of bytes it copied, and 0 for a dead handle. The later checks
    // use that 0 as proof of deletion.
    ASSERT_GT(GetObjectA(handle, sizeof log, &log), 0);
    EXPECT_EQ(log.lfHeight, 20);
    EXPECT_EQ(log.lfWidth, 0);
    EXPECT_EQ(log.lfEscapement, 900);
    EXPECT_EQ(log.lfOrientation, 0);
    EXPECT_EQ(log.lfWeight, FW_BOLD);
    EXPECT_EQ(log.lfUnderline, 1);
    EXPECT_EQ(log.lfItalic, 0);
    EXPECT_EQ(log.lfCharSet, SHIFTJIS_CHARSET);
    EXPECT_STREQ(log.lfFaceName, "ＭＳ ゴシック");

    // A second create replaces (deletes) the first font.
    HFONT second = font.create(12, "ＭＳ ゴシック", 0, 0, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0);
    EXPECT_EQ(font.getHandle(), second);
    EXPECT_EQ(GetObjectA(handle, sizeof log, &log), 0);
    EXPECT_EQ(font.destroy(), 1);
    EXPECT_EQ(font.getHandle(), nullptr);
    EXPECT_EQ(GetObjectA(second, sizeof log, &log), 0);
}

// Weight 0 is FW_DONTCARE, so the underline is the one attribute asked for here.
TEST(FontTest, UnderlineAloneGivesAnUnderlinedFontOfTheDefaultWeight) {
    Font font;
    HFONT handle = font.create(0, "", 0, 0, 1, 0, 0, 0, 0, 0, 0, 0);
    LOGFONTA log{};
    ASSERT_GT(GetObjectA(handle, sizeof log, &log), 0);
    EXPECT_EQ(log.lfUnderline, 1);
    EXPECT_EQ(log.lfWeight, FW_DONTCARE);
}

struct ImageTest : toolkit::Fixture {};

// Goes through a shared system icon, then an unshared one from a registered resource, then an id
// that is not registered.
TEST_F(ImageTest, LoadKeepsTypeAndFlagsAndDestroyReleasesUnsharedImagesOnly) {
    Image image;
    EXPECT_EQ(image.destroy(), 0);
    ASSERT_NE(image.load(nullptr, IDI_APPLICATION, IMAGE_ICON, 16, 16, LR_SHARED), nullptr);
    EXPECT_EQ(image.getType(), static_cast<UINT>(IMAGE_ICON));
    EXPECT_EQ(image.getIcon(), static_cast<HICON>(image.getHandle()));
    HANDLE shared = image.getHandle();
    EXPECT_EQ(image.destroy(), 0);  // shared: kept
    EXPECT_EQ(image.getHandle(), shared);

    static const OrvaImageResource resources[] = {{nullptr, 101, IMAGE_ICON, 32, 32}};
    RegisterImageResources(toolkit::otherModule(), resources, 1);
    // Loads over the shared icon: the new flags, 0, replace LR_SHARED, so the next destroy
    // releases and answers 1.
    ASSERT_NE(image.loadIcon(toolkit::otherModule(), 101, 32, 32, 0), nullptr);
    EXPECT_EQ(image.destroy(), 1);
    EXPECT_EQ(image.getHandle(), nullptr);
    // The table registers id 101 alone, so 999 finds nothing.
    EXPECT_EQ(image.loadIcon(toolkit::otherModule(), 999, 32, 32, 0), nullptr);
}

TEST_F(ImageTest, IconsLoadFromFilesAndAMissingFileLeavesNoHandle) {
    Image image;
    const std::string ico = std::string(ORVA_SOURCE_DIR) + "/dist/appProg/res/zeb1.ico";
    // The icon file may be absent where the tests run, so this half is checked when the file
    // exists.
    if (GetFileAttributesA(("C:" + ico).c_str()) != INVALID_FILE_ATTRIBUTES) {
        EXPECT_NE(image.loadIconFromFile(nullptr, "C:" + ico, 16, 16, 0), nullptr);
        EXPECT_EQ(image.getType(), static_cast<UINT>(IMAGE_ICON));
    }
    // A load drops the held image before it tries the new one, so a failure leaves null and not
    // the earlier icon.
    EXPECT_EQ(image.loadIconFromFile(nullptr, "C:\\no\\such\\icon.ico", 16, 16, 0), nullptr);
    EXPECT_EQ(image.getHandle(), nullptr);
    EXPECT_EQ(image.destroy(), 0);
}

TEST_F(ImageTest, LoadCursorAnswersASharedSystemCursor) {
    // Size 0 with LR_DEFAULTSIZE takes the system's cursor size.
    HCURSOR hand = Image::loadCursor(IDC_HAND, 0, 0, LR_DEFAULTSIZE);
    EXPECT_NE(hand, nullptr);
}

}  // namespace
