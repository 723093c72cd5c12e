// Conformance of GetEnvironmentVariableA as the removal wizard reads
// LOCALAPPDATA: unset answers 0, a short buffer the size needed, and the
// value comes back in Shift_JIS.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <win32/environment.h>

namespace {

// Unsets the variable when the test's scope ends, also after a failed assertion; setting it stays
// with the test. Only the pointer is kept, so the name must outlive the guard, as a literal does.
struct ScopedVariable {
    explicit ScopedVariable(const char* n) : name(n) {}
    ~ScopedVariable() { ::unsetenv(name); }
    const char* name;
};

}  // namespace

TEST(GetEnvironmentVariableA, UnsetAnswersZeroWithEnvvarNotFound) {
    ::unsetenv("ORVA_ENV_TEST_UNSET");
    char buffer[780] = "untouched";
    EXPECT_EQ(GetEnvironmentVariableA("ORVA_ENV_TEST_UNSET", buffer, sizeof buffer), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
    // Unset leaves the buffer alone, whereas an empty value writes a terminator.
    EXPECT_STREQ(buffer, "untouched");
}

TEST(GetEnvironmentVariableA, ValueComesBackInShiftJisAndAShortBufferLearnsTheSizeNeeded) {
    ScopedVariable variable("ORVA_ENV_TEST_VALUE");
    ::setenv(variable.name, "/home/u1/\xE8\xA1\xA8\xE7\xA4\xBA", 1);  // "表示" in UTF-8
    // 9 ASCII bytes and two double-byte characters make 13, against 15 bytes in UTF-8.
    const std::string expected = "/home/u1/\x95\x5C\x8E\xA6";
    char buffer[780];
    // Success counts the bytes without the terminator: 13.
    EXPECT_EQ(GetEnvironmentVariableA(variable.name, buffer, sizeof buffer), expected.size());
    EXPECT_EQ(std::string(buffer), expected);

    char small[4] = "abc";
    // Too short a buffer answers 14, terminator included, and keeps its old content.
    EXPECT_EQ(GetEnvironmentVariableA(variable.name, small, sizeof small), expected.size() + 1);
    EXPECT_STREQ(small, "abc");
    // Exactly too small by the terminator.
    std::string exact(expected.size(), 'x');
    EXPECT_EQ(GetEnvironmentVariableA(variable.name, exact.data(), static_cast<DWORD>(exact.size())),
              expected.size() + 1);
}

TEST(GetEnvironmentVariableA, EmptyValueAnswersZeroWithSuccessAndAValueWithoutShiftJisFails) {
    ScopedVariable variable("ORVA_ENV_TEST_ODD");
    ::setenv(variable.name, "", 1);
    char buffer[16] = "x";
    // Zero also means unset, so a stale error is planted here to show that the call itself resets
    // it to success.
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    EXPECT_EQ(GetEnvironmentVariableA(variable.name, buffer, sizeof buffer), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_STREQ(buffer, "");

    ::setenv(variable.name, "\xF0\x9F\x98\x80", 1);  // beyond U+FFFF
    // Zero again: only the last error tells this failure from an empty value.
    EXPECT_EQ(GetEnvironmentVariableA(variable.name, buffer, sizeof buffer), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}
