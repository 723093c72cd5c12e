#pragma once
// What an add or a change of an account says, as orva-ftpd-admin's words,
// the admin API's JSON and the web console's form give it: the account's
// name, each option by its key (AccountOptions.h: "dir", "deny",
// "folder-rule", "download-limit", ...) with its word, in the order given
// (an option given twice: the last word counts, a repeated one's words
// each count), and the edit's own parts. Words are UTF-8, as typed.
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct AccountEdit {
    // add: the new account's name; the others: the account's.
    std::string name;
    // change: its new name.
    std::optional<std::string> rename;
    std::vector<std::pair<std::string, std::string>> options;
    // add: enabled or not from the start (unless said: enabled); change:
    // switched on or off.
    std::optional<bool> enabled;
    // add: the home made below the FTP root, with its folder rules'
    // folders, before the account is written; change: the folder rules'
    // folders made (those that are missing) once it is.
    bool makeHome = false;
    // The account's version its editor read (RecordVersions.h): the edit is
    // refused when another wrote the account since. None: not checked.
    std::optional<int> version;

    void give(const std::string& key, const std::string& word) { options.emplace_back(key, word); }
    // Whether the option was given; word receives its last word.
    bool given(const std::string& key, std::string* word = nullptr) const;
    // Every word of the option, in order.
    std::vector<std::string> every(const std::string& key) const;
};
