// GDI records: fonts, device-context colours, stock objects and images.
#include <gtest/gtest.h>
#include <win32/gdi.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// Weight 0 and height 16 must come back as given, without being replaced by a default or rescaled.
TEST(GdiObjects, CreateFontKeepsExactlyTheValuesGiven) {
    HFONT font = CreateFontA(16, 0, 0, 0, 0, 0, 1, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0, "ＭＳ ゴシック");
    ASSERT_NE(font, nullptr);
    LOGFONTA f{};
    ASSERT_EQ(GetObjectA(font, sizeof f, &f), static_cast<int>(sizeof f));
    EXPECT_EQ(f.lfHeight, 16);
    EXPECT_EQ(f.lfWeight, 0);
    EXPECT_EQ(f.lfUnderline, 1);
    EXPECT_EQ(f.lfCharSet, SHIFTJIS_CHARSET);
    EXPECT_STREQ(f.lfFaceName, "ＭＳ ゴシック");
    EXPECT_TRUE(DeleteObject(font));
    // The first delete removed the handle from the table, so the second finds nothing.
    EXPECT_FALSE(DeleteObject(font));
}

TEST(GdiObjects, StockObjectsAreNeverReallyDeleted) {
    HGDIOBJ hollow = GetStockObject(NULL_BRUSH);
    ASSERT_NE(hollow, nullptr);
    // NULL_BRUSH and HOLLOW_BRUSH are the same number in Win32, so both must give one handle.
    EXPECT_EQ(GetStockObject(HOLLOW_BRUSH), hollow);
    EXPECT_TRUE(DeleteObject(hollow));
    EXPECT_EQ(GetStockObject(NULL_BRUSH), hollow);
    // Deleting again must succeed too, which shows that the first delete left the record in place.
    EXPECT_TRUE(DeleteObject(hollow));
}

TEST(GdiObjects, TheScrollBarColourIsTheFaceColour) {
    EXPECT_EQ(GetSysColor(COLOR_SCROLLBAR), GetSysColor(COLOR_BTNFACE));
    // The second check keeps the first from passing merely because both colours had become the
    // window's white.
    EXPECT_NE(GetSysColor(COLOR_SCROLLBAR), GetSysColor(COLOR_WINDOW));
}

// Each setter returns the value it replaces, which is how programs save and restore a context's
// state.
TEST(GdiObjects, DeviceContextsAnswerThePreviousColoursAndMode) {
    HDC dc = GetDC(nullptr);
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(SetBkColor(dc, RGB(1, 2, 3)), GetSysColor(COLOR_WINDOW));
    // Nothing has set the text colour yet, so this is the initial black of a new context.
    EXPECT_EQ(SetTextColor(dc, RGB(0, 0, 214)), 0u);
    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 214));
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
    EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
    // The released handle no longer resolves, so the setter reports CLR_INVALID instead of an old
    // colour.
    EXPECT_EQ(SetBkColor(dc, 0), CLR_INVALID);
}

TEST(GdiObjects, ImagesLoadFromRegisteredResourcesOrExistingFilesOnly) {
    static const OrvaImageResource images[] = {
        {"IDI_IST_BPM_TOP", 0, IMAGE_BITMAP, 396, 112},
        {nullptr, 10, IMAGE_ICON, 32, 32},
    };
    // The address is never read. It only has to be non-null, because LoadImageA skips the
    // registered resources when the instance is null.
    HINSTANCE module = reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(0x400000));
    RegisterImageResources(module, images, 2);
    HANDLE banner = LoadImageA(module, "IDI_IST_BPM_TOP", IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR);
    ASSERT_NE(banner, nullptr);
    BITMAP b{};
    ASSERT_EQ(GetObjectA(banner, sizeof b, &b), static_cast<int>(sizeof b));
    EXPECT_EQ(b.bmWidth, 396);
    EXPECT_EQ(b.bmHeight, 112);
    HDC memory = CreateCompatibleDC(nullptr);
    // This is the first selection into the context, so the non-null answer is the stock handle
    // that stands in for an empty slot.
    EXPECT_NE(SelectObject(memory, banner), nullptr);
    // A memory context has no window: the call succeeds on valid handles alone and records no
    // drawing.
    EXPECT_TRUE(StretchBlt(memory, 0, 0, 610, 65, memory, 0, 0, 396, 112, SRCCOPY));
    EXPECT_TRUE(DeleteDC(memory));
    EXPECT_TRUE(DeleteObject(banner));
    EXPECT_NE(LoadImageA(module, MAKEINTRESOURCEA(10), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE), nullptr);
    // Only id 10 was registered, so id 11 must fail even though the module is the same.
    EXPECT_EQ(LoadImageA(module, MAKEINTRESOURCEA(11), IMAGE_ICON, 0, 0, 0), nullptr);
    EXPECT_EQ(LoadImageA(module, "IDI_IST_BPM_TOP", IMAGE_ICON, 0, 0, 0), nullptr);  // wrong type
    // System cursors need no module.
    EXPECT_NE(LoadImageA(nullptr, IDC_HAND, IMAGE_CURSOR, 0, 0, LR_SHARED | LR_DEFAULTSIZE), nullptr);
}

TEST(GdiObjects, IconFilesMustExist) {
    EXPECT_EQ(LoadImageA(nullptr, "res\\no_such.ico", IMAGE_ICON, 16, 16, LR_LOADFROMFILE), nullptr);
    char path[] = "/tmp/orva_icon_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The file is left empty on purpose: loading checks that it exists and does not decode it, and
    // the size comes from the arguments.
    close(fd);
    HANDLE icon = LoadImageA(nullptr, path, IMAGE_ICON, 16, 16, LR_LOADFROMFILE);
    EXPECT_NE(icon, nullptr);
    EXPECT_TRUE(DestroyIcon(static_cast<HICON>(icon)));
    // The record went with the first call, so a repeated destroy must report failure.
    EXPECT_FALSE(DestroyIcon(static_cast<HICON>(icon)));
    unlink(path);
}

}  // namespace
