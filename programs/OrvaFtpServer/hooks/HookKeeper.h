#pragma once
// A hook's command runs below a keeper of its own: the server program
// started again with OPTION, which makes itself the subreaper of all that
// the command starts (prctl PR_SET_CHILD_SUBREAPER) and then runs it. A
// child that leaves the command's process group (setsid, a daemon's double
// fork) is still the keeper's descendant, or becomes its child when its
// parent ends, so that a time-out ends it too: SIGTERM to the keeper kills
// every process below it and waits until none is left.
//
// The command ending by itself ends the keeper with the same status (the
// same signal, raised again): what it left behind is then the caller's to
// end, by the process group, as without a keeper.
//
// Threads: the keeper is a process of one thread; HookAction asks
// keeperPath from any thread.
#include <string>

namespace HookKeeper {

constexpr const char* OPTION = "--hook-keeper";

// The keeper's run: argv is {program, OPTION, command}, the command's
// standard input, output and error the keeper's own (it keeps none of them
// open). Returns only where the command could not be started (127, after a
// line on standard error).
int run(int argc, char** argv, char** envp);

// The program HookAction starts as the keeper ("" : none; commands run
// directly, in their own process group). Set once before the first hook
// runs.
void useProgram(const std::string& path);
const std::string& program();

}  // namespace HookKeeper
