/*
 * Defines the one exit flag that the program's threads share.
 */
#include "ExitConfirmed.h"

std::atomic<bool> isExitConfirmed{false};
