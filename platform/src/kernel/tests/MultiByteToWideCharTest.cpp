// MultiByteToWideChar from the ANSI code page, as the shortcut code hands a
// Shift_JIS link path to the shell link's save.
#include <gtest/gtest.h>
#include <win32/codepage.h>

// Checks the size query, the conversion with and without a terminator, and the error code for a
// short buffer, a broken character and a code page the call does not take.
TEST(MultiByteToWideChar, ConvertsShiftJisWithOrWithoutTheTerminator) {
    const char* text = "C:\\ヘルプ.desktop";
    WCHAR wide[64];
    int needed = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    // The drive prefix makes 3, the katakana 3 and ".desktop" 8, so 14 and the terminator.
    ASSERT_EQ(needed, 15) << "14 characters and the terminator";
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 64), needed);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(wide)), u"C:\\ヘルプ.desktop");

    EXPECT_EQ(MultiByteToWideChar(932, 0, text, 2, wide, 64), 2) << "a length: no terminator";
    EXPECT_EQ(wide[1], u':');

    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 3), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // 0x81 opens a two-byte character, but the terminator follows at once.
    const char broken[] = {'a', static_cast<char>(0x81), 0};
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, broken, -1, wide, 64), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    EXPECT_EQ(MultiByteToWideChar(65001, 0, text, -1, wide, 64), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}
