#pragma once
// The generated code page 932 data (CodePage932Table.cpp); only
// CodePage932.cpp reads it.
#include <cstddef>
#include <cstdint>

namespace win32::cp932 {

// Per high byte of a UTF-16 unit, a page of 256 codes by low byte, or null.
// A code of 0 means none; below 0x100 one byte; else lead byte high.
extern const std::uint16_t* const kUnitPages[256];

// Units whose code reads back as another unit (0x5C is the backslash, not
// the yen sign); they encode but are never a decoding result.
extern const std::uint16_t kEncodeOnlyUnits[];
extern const std::size_t kEncodeOnlyUnitCount;

}  // namespace win32::cp932
