#pragma once
// The words of one subcommand: options with a value ("--dir X" or
// "--dir=X"), switches ("--disabled") and the positional words in order.
// An unknown option, a missing value or a wrong number of positional words
// is refused as bad input.
#include <map>
#include <set>
#include <string>
#include <vector>

class AdminArguments {
public:
    AdminArguments(const std::vector<std::string>& words, const std::set<std::string>& valued,
                   const std::set<std::string>& switches);

    // Refused unless there are exactly count positional words.
    void expectPositional(std::size_t count, const char* usage) const;
    std::size_t count() const;
    const std::string& positional(std::size_t index) const;
    bool has(const std::string& name) const;
    // The option's value into value; false when it was not given.
    bool value(const std::string& name, std::string& value) const;
    // Every value of an option that may be given more than once, in order.
    std::vector<std::string> every(const std::string& name) const;

private:
    std::vector<std::string> words;
    std::set<std::string> given;
    std::map<std::string, std::string> values;
    std::map<std::string, std::vector<std::string>> repeated;
};
