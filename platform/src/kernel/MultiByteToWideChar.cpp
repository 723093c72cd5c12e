// MultiByteToWideChar for the ANSI code page (932).
#include <cstring>
#include <string>
#include <win32/codepage.h>

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR multiByte, int byteCount, WCHAR* wide, int wideCount) {
    if ((codePage != CP_ACP && codePage != 932) || !multiByte || byteCount < -1 || wideCount < 0 ||
        (wideCount > 0 && !wide)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // -1: the terminator is converted too.
    std::string_view text(multiByte, byteCount == -1 ? std::strlen(multiByte) : static_cast<size_t>(byteCount));
    // The text is converted into a buffer of its own first, so wide stays untouched on every
    // failure.
    std::u16string units;
    if (!win32::cp932::toUtf16(text, units)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    // For "AB" a byteCount of -1 answers 3; a byteCount of 2 answers 2 and adds no terminator.
    if (byteCount == -1) units.push_back(u'\0');
    const int needed = static_cast<int>(units.size());
    // Zero asks only for the size, so wide may be null.
    if (wideCount == 0) return needed;
    if (needed > wideCount) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(wide, units.data(), units.size() * sizeof(WCHAR));
    return needed;
}
