#pragma once
// The names of an account's operations as people write them: the English
// words the files and the command line have always used ("list", "upload")
// and the Japanese ones the window shows beside its ticks ("一覧",
// "アップロード"), with "none" or "なし" for no operation. The window, the
// admin command and the readers of the records take either, separated by
// commas ("," "、" or "，"); what is kept and written back is the English
// form (SessionPolicy::format), so a file reads the same everywhere.
//
// Texts are the records' (Shift_JIS).
#include <string>
#include <vector>

#include "orva3/session/SessionPolicy.h"

namespace OperationNames {

// The name shown beside an operation's tick ("一覧"); empty for anything
// but one of SessionPolicy's bits.
const char* shown(int operation);
// The operations' names into bits; false for a word that names none (the
// bits untouched then). Blanks around a name do not count, nor the case of
// an English one.
bool parse(const std::string& text, int& operations);
// One name, or "none"/"なし".
bool isName(const std::string& text);
// The operations in the window's names, "、" between them ("なし": none).
std::string shownList(int operations);
// The words parse takes, for a refusal that names them.
std::string acceptedJapanese();
std::string acceptedEnglish();

// A folder rule "PATH=OPS" (OPS as parse takes them, PATH as
// SessionPolicy::rulePath keeps it); false when the line is none.
bool parseRule(const std::string& line, orva3::session::SessionPolicy::FolderRule& rule);
// The text's lines that hold something (LF or CR LF between them).
std::vector<std::string> ruleLines(const std::string& text);
// Rules one a line (blank lines skipped); false when a line is no rule.
bool parseRules(const std::string& text, std::vector<orva3::session::SessionPolicy::FolderRule>& rules);
// The rules' text in its kept form, a line a rule (blank lines left out):
// a line that is a rule only in the window's names (or another case)
// written as SessionPolicy writes it, in English; any other line as it
// stands (a rule the server reads already keeps its own writing).
std::string keptRules(const std::string& text);

}  // namespace OperationNames
