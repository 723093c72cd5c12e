/*
 * Turns a Win32 error code into a short Japanese phrase with a single stateless switch, in which
 * codes of like meaning share one phrase.
 */
#include "orva3/UtilitySystemError.h"

#include <win32/file.h>

namespace orva3 {

std::string UtilitySystemError::describe(DWORD code)
{
    switch (code) {
    case ERROR_SUCCESS: return std::string();
    case ERROR_FILE_NOT_FOUND: return "ファイルが見つかりません";
    case ERROR_PATH_NOT_FOUND: return "パスが見つかりません";
    case ERROR_ACCESS_DENIED: return "アクセスが拒否されました (書き込みの権限がないか、読み取り専用です)";
    case ERROR_WRITE_PROTECT: return "書き込みが禁止されています";
    case ERROR_SHARING_VIOLATION: return "他のプログラムが使用中です";
    // Both disk-full codes get the same words, so a caller cannot tell them apart from the text.
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL: return "ディスクの空きが足りません";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return "同じ名前のファイルが既にあります";
    case ERROR_DIRECTORY: return "フォルダではありません";
    case ERROR_FILENAME_EXCED_RANGE: return "名前が長すぎます";
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return "名前が正しくありません";
    case ERROR_NOT_ENOUGH_MEMORY: return "メモリが足りません";
    case ERROR_TOO_MANY_OPEN_FILES: return "開いているファイルが多すぎます";
    // The unsigned code is written in decimal: 1234 gives "エラー 1234".
    default: return "エラー " + std::to_string(code);
    }
}

}  // namespace orva3
