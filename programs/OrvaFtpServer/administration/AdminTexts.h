#pragma once
// The administration's texts in the language a page asks for: its
// refusals, the settings' descriptions, defaults, ranges and effects, the
// defender's ban causes. The library words them in English (as
// orva-ftpd-admin prints them); a row of AdminTextsJapanese.cpp gives a
// text's Japanese. A row's "{}" stands for any part (a name, a value, a
// path) that is carried over as it stands; its "{~}" for a part put in
// Japanese too when it is itself a row's text ("the download limit"), and
// carried as it stands otherwise; the Japanese writes "{}" for each, in
// the English's order. A text no row
// matches is shown as it is: a refusal added in English shows in English
// until its row is written.
//
// Texts are UTF-8; the rows are constant data, read by any thread.
#include <string>
#include <vector>

namespace AdminTexts {

struct Row {
    const char* english;
    const char* japanese;  // in Shift_JIS, as the sources' texts are
};

// Every row, in the table's order.
const std::vector<Row>& rows();

// The text in Japanese, or as it is when no row matches it.
std::string japanese(const std::string& english);
// The text in English, for those the records hold in Japanese (the
// defender's ban causes), or as it is.
std::string english(const std::string& japanese);
// The text in the language ("ja", "en"), from whichever language it is
// written in.
std::string in(const std::string& language, const std::string& text);

// A message as a refusal carries it: its id, the English row whose
// pattern takes it (as a catalogue's message id is its source text, so
// that the English stays the words orva-ftpd-admin prints), and the parts
// the pattern's holes take, in order. A worded part is itself a row's
// text or a value. The id is "" for a text no row takes; its one argument
// is then the text.
struct Message {
    std::string id;
    std::vector<std::string> arguments;
};

// The message an English text is: the most particular row that takes it.
Message messageOf(const std::string& english);
// The message in the language ("ja", "en"): its row's text in it, each
// part filled in (a worded part in the language too when it is a row's).
std::string render(const std::string& language, const Message& message);

// Whether pattern (with its "{}" and "{~}") matches text; the parts in parts.
bool matches(const std::string& pattern, const std::string& text, std::vector<std::string>& parts);

}  // namespace AdminTexts
