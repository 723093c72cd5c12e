// The thread's name encoding: UTF-8 names go to the disk as they are and
// come back as the disk holds them, malformed UTF-8 never reaches the disk,
// Shift_JIS threads see what they always saw, and a thread works on the
// names of the thread that created it.
#include <win32/codepage.h>
#include <win32/file.h>
#include <win32/names.h>
#include <win32/sync.h>
#include <win32/thread.h>

#include <algorithm>
#include <vector>

#include "FileTestSupport.h"

namespace {

std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

std::vector<std::string> scanNames(const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = data.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(h, &data));
    FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
}

bool createFile(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

class NameEncodingTest : public TempFolder {};

TEST_F(NameEncodingTest, Utf8NamesReachTheDiskAsTheyAreAndComeBackSo) {
    // The Win32 name of the folder is Shift_JIS; its UTF-8 form is the same
    // ASCII here (a /tmp folder).
    win32::ScopedNameEncoding names(win32::NameEncoding::Utf8);
    const std::vector<std::string> made = {utf8(u8"日本語ファイル.txt"), utf8(u8"café_über.txt"),
                                           utf8(u8"😀.txt"), utf8(u8"①髙ｶﾀｶﾅ.txt")};
    for (const std::string& name : made) {
        ASSERT_TRUE(createFile(win(name))) << name << " error " << GetLastError();
        EXPECT_TRUE(exists(name)) << "the disk holds the very bytes: " << name;
    }
    std::vector<std::string> expected = made;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(scanNames(win("*")), expected);

    // A directory below a UTF-8 name, reached through a path with "..".
    ASSERT_TRUE(CreateDirectoryA(win(utf8(u8"フォルダ")).c_str(), nullptr));
    char full[MAX_PATH];
    const std::string dotted = win(utf8(u8"フォルダ\\..\\café_über.txt"));
    ASSERT_GT(GetFullPathNameA(dotted.c_str(), MAX_PATH, full, nullptr), 0u);
    const std::string expectedFull = win(utf8(u8"café_über.txt"));
    EXPECT_EQ(std::string(full), expectedFull);
}

TEST_F(NameEncodingTest, ShiftJisThreadsStillSkipNamesWithoutAForm) {
    writeFile(utf8(u8"😀.txt"), "");
    writeFile(utf8(u8"日本.txt"), "");
    writeFile("caf\x85.txt", "");  // no UTF-8 at all
    // Shift_JIS: the emoji and the stray byte have no form; 日本 has one.
    std::string sjis;
    ASSERT_TRUE(win32::cp932::fromUtf8(utf8(u8"日本.txt"), sjis));
    EXPECT_EQ(scanNames(win("*")), std::vector<std::string>{sjis});
    // UTF-8: every name, as the disk holds it, the malformed one too.
    win32::ScopedNameEncoding names(win32::NameEncoding::Utf8);
    std::vector<std::string> all = {"caf\x85.txt", utf8(u8"日本.txt"), utf8(u8"😀.txt")};
    std::sort(all.begin(), all.end());
    EXPECT_EQ(scanNames(win("*")), all);
}

TEST_F(NameEncodingTest, MalformedUtf8NeverReachesTheDisk) {
    win32::ScopedNameEncoding names(win32::NameEncoding::Utf8);
    const struct {
        const char* what;
        std::string name;
    } cases[] = {
        {"overlong '.'", "\xC0\xAE"},
        {"overlong '/'", "a\xC0\xAF" "b"},
        {"three-byte overlong '.'", "\xE0\x80\xAE\xE0\x80\xAE"},
        {"Shift_JIS 0x5C trail byte", "\x95\x5C"},
        {"lone continuation byte", "caf\x85"},
        {"encoded surrogate", "\xED\xA0\x80"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
        {"cut short", "\xE6\x97"},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(createFile(win(c.name))) << c.what;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION)) << c.what;
    }
    EXPECT_TRUE(std::filesystem::is_empty(linux_)) << "nothing was made, under any name";
}

DWORD WINAPI reportEncoding(LPVOID parameter) {
    *static_cast<win32::NameEncoding*>(parameter) = win32::threadNameEncoding();
    return 0;
}

win32::NameEncoding encodingOfNewThread() {
    win32::NameEncoding seen = win32::NameEncoding::ShiftJis;
    HANDLE thread = CreateThread(nullptr, 0, reportEncoding, &seen, 0, nullptr);
    EXPECT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
    CloseHandle(thread);
    return seen;
}

TEST(NameEncodingThreads, ANewThreadTakesItsCreatorsEncoding) {
    EXPECT_EQ(win32::threadNameEncoding(), win32::NameEncoding::ShiftJis);
    {
        win32::ScopedNameEncoding names(win32::NameEncoding::Utf8);
        EXPECT_EQ(encodingOfNewThread(), win32::NameEncoding::Utf8);
    }
    EXPECT_EQ(win32::threadNameEncoding(), win32::NameEncoding::ShiftJis);
    // The pooled thread that served the UTF-8 run serves this one afresh.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(encodingOfNewThread(), win32::NameEncoding::ShiftJis);
}

TEST(Utf8Decode, WellFormedCharactersOnly) {
    const struct {
        std::string text;
        std::size_t length;
        char32_t codePoint;
    } cases[] = {
        {"A", 1, U'A'},
        {"\xC3\xA9", 2, U'\u00E9'},
        {"\xE6\x97\xA5", 3, U'\u65E5'},
        {"\xF0\x9F\x98\x80", 4, U'\U0001F600'},
        {"\xC0\xAE", 0, 0},
        {"\xC1\xBF", 0, 0},
        {"\xE0\x80\xAE", 0, 0},
        {"\xF0\x80\x80\xAE", 0, 0},
        {"\xED\xBF\xBF", 0, 0},
        {"\xF4\x90\x80\x80", 0, 0},
        {"\x80", 0, 0},
        {"\xF0\x9F\x98", 0, 0},
    };
    for (const auto& c : cases) {
        char32_t codePoint = 0;
        EXPECT_EQ(win32::utf8::decode(c.text, 0, codePoint), c.length) << c.text;
        if (c.length != 0) {
            EXPECT_EQ(codePoint, c.codePoint) << c.text;
        }
    }
}

}  // namespace
