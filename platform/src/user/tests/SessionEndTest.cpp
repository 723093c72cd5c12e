// endSessionOnSignals: a stop signal becomes WM_ENDSESSION on the watched
// thread's top-level windows instead of ending the process. Each case runs
// on a thread of its own, which it makes the watched one, since a thread's
// session stays ended.
#include <signal.h>
#include <win32/session.h>

#include <future>
#include <thread>

#include "TestWindows.h"

using namespace testwin;

namespace {

using SessionEndTest = Clean;

// The WM_ENDSESSION messages the window has received.
std::vector<Received> endSessionsOf(HWND window) {
    std::vector<Received> mine;
    for (const Received& r : log().of(WM_ENDSESSION))
        if (r.hwnd == window) mine.push_back(r);
    return mine;
}

// Pumps the calling thread's messages until the window has heard
// WM_ENDSESSION (at most a minute, far above any machine's pace), then a little longer, so that what
// the same signal posted elsewhere has arrived too and nothing more comes.
void waitForEndSession(HWND window) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (endSessionsOf(window).empty() && std::chrono::steady_clock::now() < deadline) {
        win32::testing::pumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (int i = 0; i < 20; ++i) {
        win32::testing::pumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Runs the case on a fresh thread and waits for it.
void onOwnThread(const std::function<void()>& body) {
    std::thread(body).join();
}

class StopSignal : public SessionEndTest, public ::testing::WithParamInterface<int> {};

TEST_P(StopSignal, PostsWmEndSessionToEachTopLevelWindowOfTheThreadAndTheProcessLivesOn) {
    onOwnThread([] {
        // As a terminal's program has it, also when the test runs as a
        // background job that ignores the signal.
        signal(GetParam(), SIG_DFL);
        ASSERT_TRUE(win32::endSessionOnSignals());
        HWND first = makeRecorder();
        HWND child = makeRecorder(first, 5);
        HWND second = makeRecorder();
        // Another thread's window is no part of this thread's session.
        std::promise<HWND> otherMade;
        std::promise<void> otherMayGo;
        std::thread other([&] {
            otherMade.set_value(makeRecorder());
            otherMayGo.get_future().wait();
            DestroyWindow(FindWindowA("Recorder", nullptr));
        });
        HWND elsewhere = otherMade.get_future().get();

        ASSERT_EQ(0, raise(GetParam()));
        waitForEndSession(first);
        auto heard = endSessionsOf(first);
        ASSERT_EQ(1u, heard.size());
        EXPECT_EQ(static_cast<WPARAM>(TRUE), heard[0].wParam);
        EXPECT_EQ(static_cast<LPARAM>(ENDSESSION_CLOSEAPP), heard[0].lParam);
        EXPECT_EQ(1u, endSessionsOf(second).size());
        EXPECT_TRUE(endSessionsOf(child).empty());
        EXPECT_TRUE(log().of(WM_QUERYENDSESSION).empty());
        for (const Received& r : log().of(WM_ENDSESSION)) EXPECT_NE(elsewhere, r.hwnd);

        // Every further signal ends it again.
        log().clear();
        ASSERT_EQ(0, raise(GetParam()));
        waitForEndSession(first);
        EXPECT_EQ(1u, endSessionsOf(first).size());
        otherMayGo.set_value();
        other.join();
        DestroyWindow(first);
        DestroyWindow(second);
    });
}

INSTANTIATE_TEST_SUITE_P(IntTermHup, StopSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP));

TEST_F(SessionEndTest, ATopLevelWindowMadeAfterTheSignalHearsItOnceAChildNever) {
    onOwnThread([] {
        ASSERT_TRUE(win32::endSessionOnSignals());
        ASSERT_EQ(0, raise(SIGTERM));
        // Time for the watcher to find no window; a window made while it
        // works hears the end exactly once either way.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        HWND late = makeRecorder();
        HWND child = makeRecorder(late, 7);
        waitForEndSession(late);
        EXPECT_EQ(1u, endSessionsOf(late).size());
        EXPECT_TRUE(endSessionsOf(child).empty());
        DestroyWindow(late);
    });
}

TEST_F(SessionEndTest, ASignalIgnoredAtStartStaysIgnored) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            signal(SIGHUP, SIG_IGN);
            if (!win32::endSessionOnSignals()) _exit(2);
            struct sigaction hup {};
            struct sigaction term {};
            sigaction(SIGHUP, nullptr, &hup);
            sigaction(SIGTERM, nullptr, &term);
            raise(SIGHUP);
            _exit(hup.sa_handler == SIG_IGN && term.sa_handler != SIG_DFL ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
