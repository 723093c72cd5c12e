/*
 * Keeps a key and a value as two strings, moved in from by-value parameters, and joins them
 * unescaped for output, so key "a" with value "b]" reads "a=[b]]".
 */
#include "orva3/type/Pair.h"

#include <utility>

namespace orva3::type {

Pair::Pair() {
    clear();
}

Pair::Pair(std::string key, std::string value) : key_(std::move(key)), value_(std::move(value)) {}

Pair::~Pair() {}

void Pair::clear() {
    key_.clear();
    value_.clear();
}

void Pair::set(std::string key, std::string value) {
    key_ = std::move(key);
    value_ = std::move(value);
}

std::string Pair::getKey() const {
    return key_;
}

std::string Pair::getValue() const {
    return value_;
}

std::string Pair::toString(std::string, std::string, std::string, std::string) {
    return key_ + "=[" + value_ + "]";
}

}  // namespace orva3::type
