// ServerStandIn: what the removal wizard sees of a running server program,
// for its whole-program tests while the server program itself cannot run
// there: a process started from a program file, holding the server's
// single-instance lock through the server's own class. Not part of the
// product.
//
//   ServerStandIn [--no-lock]
//
// Prints "running" once it holds the lock (or, with --no-lock, at once) and
// runs until its standard input closes.
#include <cstdio>
#include <cstring>
#include <memory>

#include "../../programs/OrvaFtpServer/server/MutexZeb.h"
#include "../../programs/OrvaFtpServer/services/ProgramGlobals.h"

int main(int argc, char** argv)
{
    const bool lock = !(argc == 2 && std::strcmp(argv[1], "--no-lock") == 0);
    std::unique_ptr<MutexZeb> mutex;
    if (lock) {
        mutex = std::make_unique<MutexZeb>(programTitleEnglish);
        if (mutex->isAlreadyExists()) {
            std::fprintf(stderr, "ServerStandIn: another instance holds the lock\n");
            return 1;
        }
    }
    std::printf("running\n");
    std::fflush(stdout);
    char buffer[256];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    return 0;
}
