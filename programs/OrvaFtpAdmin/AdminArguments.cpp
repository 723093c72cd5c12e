/*
 * Sorts a subcommand's words once, in the constructor, into positional words, switches and option
 * values; the const methods afterwards only look these up. An unknown option or a missing value is
 * thus refused before a caller acts. Values are stored twice, so that value() gives the last one
 * and every() the whole list.
 */
#include "AdminArguments.h"

#include "AdminText.h"

AdminArguments::AdminArguments(const std::vector<std::string>& input, const std::set<std::string>& valued,
                               const std::set<std::string>& switches)
{
    bool onlyPositional = false;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const std::string& word = input[i];
        if (onlyPositional || word.size() < 2 || word.compare(0, 2, "--") != 0) {
            words.push_back(word);
            continue;
        }
        if (word == "--") {
            onlyPositional = true;
            continue;
        }
        std::string name = word;
        std::string value;
        const std::size_t equals = word.find('=');
        // Split at the first equals sign: --dir=a=b is the option --dir with the value a=b, and
        // --dir= gives an empty value that still counts as given.
        const bool inline_ = equals != std::string::npos;
        if (inline_) {
            name = word.substr(0, equals);
            value = word.substr(equals + 1);
        }
        if (valued.count(name) != 0) {
            if (!inline_) {
                if (i + 1 >= input.size()) refuseInput(name + " needs a value");
                // The next word is taken as it stands, even one that starts with two dashes;
                // stepping i keeps the loop from sorting it again.
                value = input[++i];
            }
            values[name] = value;
            repeated[name].push_back(value);
        } else if (switches.count(name) != 0 && !inline_) {
            given.insert(name);
        } else {
            refuseInput("unknown option " + word);
        }
    }
}

void AdminArguments::expectPositional(std::size_t count, const char* usage) const
{
    if (words.size() != count) refuseInput(std::string("usage: orva-ftpd-admin ") + usage);
}

std::size_t AdminArguments::count() const
{
    return words.size();
}

const std::string& AdminArguments::positional(std::size_t index) const
{
    return words.at(index);
}

bool AdminArguments::has(const std::string& name) const
{
    return given.count(name) != 0;
}

bool AdminArguments::value(const std::string& name, std::string& out) const
{
    const auto found = values.find(name);
    if (found == values.end()) return false;
    // Written only when found, so a default the caller put into out survives an option that was
    // not given.
    out = found->second;
    return true;
}

std::vector<std::string> AdminArguments::every(const std::string& name) const
{
    const auto found = repeated.find(name);
    return found == repeated.end() ? std::vector<std::string>() : found->second;
}
