// libcrypto lives as long as the process.
//
// libcrypto keeps a record per thread that used it (its error queue, the
// thread's stop handlers) and frees it when the thread ends, through a
// thread-specific key's destructor. By default it also tears its whole state
// down in an exit handler, deleting that key: a thread that ends after that
// handler ran (a pooled worker whose idle time runs out while the process
// exits, a detached run finishing) never has its record freed, and every
// thread still running then could call into a library already torn down.
// So the first thing the program asks of libcrypto, before any of its
// static objects can (the shared libraries loaded with it ask nothing of
// libcrypto while they load), is to register no exit handler: its state
// stays until the process is gone, and each thread's record goes with its
// thread, whenever that ends.
#include <openssl/crypto.h>

namespace {

__attribute__((constructor(101))) void keepLibcryptoUntilTheProcessEnds() {
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

}  // namespace
