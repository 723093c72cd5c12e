#pragma once
// An account as GET /accounts/NAME answers it (its policy and usage, never
// a password), with the status given; 404 when there is none. The write
// routes answer the account they made or changed with it.
#include <string>

#include "ApiExchange.h"

ApiResponse accountAnswer(const std::string& name, int status);
