#pragma once
// Where the words of a box's text begin and end, as a GTK entry finds them
// for Ctrl with the arrows, Ctrl+Delete and Ctrl+BackSpace: a word is a
// run of letters and digits; punctuation, blanks and line breaks end it,
// and in Japanese text a change between hiragana, katakana and kanji ends
// one too (katakana running on into hiragana, as in a verb's ending, does
// not). A person who moves or deletes by words gets the same stops here as
// in every other field of their desktop.
//
// Positions are byte offsets into the Shift_JIS text, always at a
// character's start.
#include <string>

namespace win32::user {

// The next word end after pos (at least one character on); the text's end
// when none follows.
size_t wordEndAfter(const std::string& text, size_t pos);
// The start of the word before pos (at least one character back); 0 when
// none comes before.
size_t wordStartBefore(const std::string& text, size_t pos);

}  // namespace win32::user
