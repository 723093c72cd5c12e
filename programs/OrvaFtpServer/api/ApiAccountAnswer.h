#pragma once
// An account as GET /accounts/NAME answers it (its policy and usage, never
// a password), with the status given; 404 when there is none. The write
// routes answer the account they made or changed with it. An account of
// groups is answered with its effective policy beside its own: "sources"
// names where each field's value comes from ("account", "group NAME",
// "default"), "effective" holds the values its groups give.
//
// A group's routes answer its policy fields by the same members.
#include <string>

#include <nlohmann/json.hpp>

#include "../records/AccountShown.h"
#include "ApiExchange.h"

// Its ETag is the account's version (ApiVersions.h).
ApiResponse accountAnswer(const std::string& name, int status);
// A field's value by its row's type: numbers and switches as JSON's own,
// lists as arrays of their items, texts as UTF-8.
nlohmann::json accountFieldJson(const DataAccount& account, const AccountShown::Field& field);
// The key as JSON names it: "download-limit" as "download_limit".
std::string accountFieldMember(std::string key);
