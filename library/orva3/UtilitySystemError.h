#pragma once
// What a failed system call's error code (GetLastError) means, in words an
// administrator reads on a wizard's finish page: "アクセスが拒否されました"
// rather than a number. A code without words of its own is given as its
// number.
#include <string>

#include <win32/types.h>

namespace orva3 {

class UtilitySystemError {
public:
    UtilitySystemError() = delete;

    // The code's words; empty for ERROR_SUCCESS.
    static std::string describe(DWORD code);
};

}  // namespace orva3
