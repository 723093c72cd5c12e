#pragma once
// Recovery codes of a second factor: each taken once in place of a TOTP
// code by someone who lost the authenticator app. The web console's
// administrators and the accounts hold them alike: made RecoveryCodes::COUNT
// at a time, shown once in the clear and kept as SHA-256 digests (hex) of
// their letters alone, so that a record read by somebody else gives no
// code. A code is ten letters of base32's alphabet (RFC 4648: no 0, 1 or 8
// beside O, I or B), 50 random bits, shown as two halves ("abcde-fghij");
// case, '-' and blanks do not count when it is given back.
//
// Threads: any; nothing is shared.
#include <cstddef>
#include <string>
#include <vector>

namespace RecoveryCodes {

constexpr std::size_t COUNT = 10;

// COUNT new codes in codes and their digests in digests, in the same
// order; false (both left empty) when there were no random bytes.
bool make(std::vector<std::string>& codes, std::vector<std::string>& digests);
// The digest a code is kept as.
std::string digest(const std::string& code);
// Whether the text could be a code (letters of the alphabet, ten of them
// once '-' and blanks are left out): a six-digit TOTP code never is.
bool looksLikeCode(const std::string& text);
// Takes the code out of digests when one of them is its (compared in
// constant time); false when none is.
bool spend(std::vector<std::string>& digests, const std::string& code);

// The digests as a record keeps them: a comma between two; "" for none.
std::string joined(const std::vector<std::string>& digests);
std::vector<std::string> split(const std::string& text);
// Whether the text is a list joined could have written (hex digests).
bool isList(const std::string& text);

}  // namespace RecoveryCodes
