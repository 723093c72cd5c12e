// A thread that used libcrypto and ends while the process exits (a pooled
// worker whose idle time runs out then) has its per-thread record freed.
// The leak checker of the sanitizer build sees the record otherwise, and
// the exit code it sets fails the test; the ordinary build checks only that
// such an exit completes.
#include <openssl/err.h>
#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

std::mutex lock;
std::condition_variable changed;
bool used = false;
bool released = false;
std::thread* late = nullptr;

// Registered before the thread touches libcrypto, so it runs after any exit
// handler libcrypto registers on its first use.
void releaseTheThreadAtExit() {
    {
        std::lock_guard<std::mutex> guard(lock);
        released = true;
    }
    changed.notify_all();
    late->join();
}

void useLibcryptoThenWaitForExit() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest("abc", 3, digest, &size, EVP_sha256(), nullptr);
    ERR_clear_error();  // makes the thread's error queue
    std::unique_lock<std::mutex> guard(lock);
    used = true;
    changed.notify_all();
    changed.wait(guard, [] { return released; });
}

TEST(LibcryptoLife, AThreadEndingWhileTheProcessExitsLeavesNothingBehind) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit(releaseTheThreadAtExit);
            late = new std::thread(useLibcryptoThenWaitForExit);
            {
                std::unique_lock<std::mutex> guard(lock);
                changed.wait(guard, [] { return used; });
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
