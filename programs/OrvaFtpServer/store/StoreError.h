#pragma once
// What goes wrong with the PostgreSQL store: it cannot be reached, refused
// a statement, or holds what this program cannot read. The text says which,
// in words an administrator can act on; it never holds the password.
#include <stdexcept>
#include <string>

class StoreError : public std::runtime_error {
public:
    explicit StoreError(const std::string& what) : std::runtime_error(what) {}
};
