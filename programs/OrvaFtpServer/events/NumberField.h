#pragma once
// A number as records show it (plain decimal), made on the stack: the
// records written at every request and reply take it as a value without a
// string of their own.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

class NumberField {
public:
    explicit NumberField(std::int64_t value)
        : length(static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits))
    {
    }
    std::string_view view() const { return std::string_view(digits, length); }

private:
    char digits[24];
    std::size_t length;
};
