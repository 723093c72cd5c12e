#pragma once
// The log's records in English, for an asker who reads English
// (the console's English pages): the log's own catalogue words them in
// Japanese, and its files keep that text. A record's line is read back
// into its values by its catalogue text (the "%NAME%" holes), and the
// values are put into the record's English text; a value the
// administration's table words (a ban's causes, a refusal's reason) is
// given in English too.
//
// Threads: any; the table is constant.
#include <map>
#include <string>
#include <vector>

namespace LogEnglish {

// The English text of each record of the catalogue, by its code, with the same
// "%NAME%" holes as its catalogue text.
const std::map<int, std::string>& catalogue();

// The line's values by the catalogue text it was written from; false when
// the line is not that text's (a catalogue of another version).
bool valuesOf(const std::string& pattern, const std::string& line, std::map<std::string, std::string>& values);

// The names of the holes of a text, in order.
std::vector<std::string> holesOf(const std::string& pattern);

// The line of a record of the code, written from the catalogue text
// japanese (both UTF-8), in English; the line as it is when the code has
// no English text or the line is not that text's.
std::string lineOf(int code, const std::string& japanese, const std::string& line);

}  // namespace LogEnglish
