#pragma once
// An edit handed to the server that runs on the data folder (a service, a
// settings window, or one headless: ServerRunFile.h), through its admin
// API: the server changes its running records and writes their files
// itself (nothing is written beside it here) and answers what it did and
// warned of, which is said as the edit made here says it: a line a change
// on standard output, warnings on standard error. Its refusal is this
// command's, with the exit status of its kind (AdminError.h). Words are
// checked here first where the operation checks them before it looks at
// the data folder, so a refusal of bad input reads the same either way.
//
// A server that runs but does not answer on its socket (its API could not
// start, or has not started yet) leaves the edit to this command, which
// refuses it where a server holds the folder (AdminTree::checkHolder):
// nothing is changed then, and the refusal says why.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "../OrvaFtpServer/administration/AccountEdit.h"

class AdminTree;

// Whether a server runs on the data folder (one starting does not count).
bool serverRuns(AdminTree& tree);
// The edit sent and its answer said; false when no server answers (the
// caller edits the files itself).
// ifMatch: the version the edit names (If-Match, "" none).
bool forwardEdit(AdminTree& tree, const std::string& method, const std::string& target, const nlohmann::json& body,
                 const std::string& ifMatch = {});
// An edit no running server took, made here by edit() inside the tree's
// edit (AdminInstallation::beginEdit): under the data folder's lock,
// refused before anything is written where a server that takes no edit
// from here holds the folder, and a service told to reload once it is
// made (AdminTree.h). For operations that take the lock themselves
// (nested, it only counts) and so would never ask who holds the folder.
void editHere(AdminTree& tree, const std::function<void()>& edit);
// An account's or a group's edit as the admin API's members: the last word
// of each option, a repeated option's every word, "name" a new name.
nlohmann::json accountEditMembers(const AccountEdit& edit);
