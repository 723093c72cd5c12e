/*
 * Reads a short stored text, decodes it as a password and compares it exactly with the known level
 * texts. Every failure on the way, and a text that matches none, ends in the default name.
 */
#include "LogLevelFile.h"

#include <win32/file.h>
#include <win32/handle.h>

#include "orva3/UtilityFile.h"
#include "orva3/type/Password.h"

namespace {

// The log-level texts and the level names they choose, in the order compared.
struct LevelChoice {
    const char* text;
    const char* name;
};
const LevelChoice levelChoices[] = {
    {"loglevel=trace", "TRACE"}, {"loglevel=debug", "DEBUG"}, {"loglevel=info", "INFO "},
    {"loglevel=warn", "WARN "},  {"loglevel=err", "ERROR"},   {"loglevel=fatal", "FATAL"},
};
const char* const DEFAULT_LEVEL_NAME = "INFO ";
// Bytes of the file that are read; the buffer has one more for the closing zero, so buffer[count]
// stays inside it even at 256.
constexpr DWORD LEVEL_FILE_LIMIT = 256;


}  // namespace

namespace LogLevelFile {

std::string nameOf(const std::string& path)
{
    std::string name = DEFAULT_LEVEL_NAME;
    if (!orva3::UtilityFile::exists(path)) return name;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || file == nullptr) return name;
    char buffer[LEVEL_FILE_LIMIT + 1] = {};
    DWORD count = 0;
    // A failed read counts as empty content, which still goes through the decoding below.
    if (!ReadFile(file, buffer, LEVEL_FILE_LIMIT, &count, nullptr)) count = 0;
    CloseHandle(file);
    buffer[count] = '\0';
    // The content ends at the first zero byte.
    const std::string content(buffer);

    orva3::type::Password stored;
    stored.setStored(content);
    const std::string text = stored.decode();
    for (const LevelChoice& choice : levelChoices) {
        if (text == choice.text) {
            name = choice.name;
            break;
        }
    }
    return name;
}

}  // namespace LogLevelFile
