// GetEnvironmentVariableA over the Linux environment.
#include <cstdlib>
#include <cstring>
#include <string>
#include <win32/codepage.h>
#include <win32/environment.h>

DWORD GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize) {
    std::string name;
    // The name arrives in code page 932 but the environment is searched in UTF-8, so it is
    // converted first.
    if (lpName == nullptr || lpName[0] == '\0' || !win32::cp932::toUtf8(lpName, name)) {
        SetLastError(lpName != nullptr && lpName[0] != '\0' ? ERROR_NO_UNICODE_TRANSLATION : ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    const char* found = std::getenv(name.c_str());
    if (found == nullptr) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    std::string value;
    if (!win32::cp932::fromUtf8(found, value)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    // The size returned here includes the terminator, while success returns it without: a 5-byte
    // value with nSize 5 answers 6 and leaves the buffer untouched, and with nSize 6 is copied and
    // answers 5.
    if (lpBuffer == nullptr || value.size() >= nSize) return static_cast<DWORD>(value.size() + 1);
    std::memcpy(lpBuffer, value.c_str(), value.size() + 1);
    // A variable that is set but empty also returns 0; the cleared error tells it apart from a
    // failure.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(value.size());
}
