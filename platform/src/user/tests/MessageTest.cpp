// Queues: posting, sending within and across threads, WM_QUIT, timers and
// paint made when due, and exceptions from window procedures.
#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include "TestWindows.h"

using namespace testwin;

namespace {

using MessageTest = Clean;

TEST_F(MessageTest, PostedMessagesArriveInOrderAndWmQuitComesAfterThem) {
    HWND w = makeRecorder();
    PostMessageA(w, WM_USER + 1, 1, 0);
    PostMessageA(w, WM_USER + 2, 2, 0);
    PostQuitMessage(3);
    MSG msg;
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1));
    DispatchMessageA(&msg);
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 2));
    // GetMessage answers 0 for WM_QUIT, which is what ends a message loop. The exit code given to
    // PostQuitMessage comes back in wParam.
    EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 3u);
    // Only the first message was dispatched. Fetching the second took it off the queue without
    // running the window procedure.
    EXPECT_EQ(log().of(WM_USER + 1).size(), 1u);
}

TEST_F(MessageTest, PeekMessageWithoutRemoveLeavesTheMessageAndFiltersByRange) {
    HWND w = makeRecorder();
    PostMessageA(w, WM_USER + 5, 0, 0);
    MSG msg;
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    // The range starts one above the waiting message, so this finds nothing and must leave that
    // message queued.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_USER + 6, WM_USER + 9, PM_REMOVE));
    EXPECT_TRUE(PeekMessageA(&msg, w, WM_USER + 5, WM_USER + 5, PM_REMOVE));
    // This range does include WM_USER + 5, so finding nothing proves that the call before removed
    // it.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_USER, WM_USER + 100, PM_REMOVE));
}

TEST_F(MessageTest, PostThreadMessageReachesTheThreadWithoutAWindow) {
    // The window serves only to find the calling thread's id. The message goes to the thread's
    // queue and names no window, so dispatching it reaches no procedure and answers 0.
    PostThreadMessageA(GetWindowThreadProcessId(makeRecorder(), nullptr), WM_APP, 7, 8);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.lParam, 8);
    EXPECT_EQ(DispatchMessageA(&msg), 0);
}

// A window living on its own thread that pumps messages until told to stop.
struct UiThread {
    // Hands the window from the new thread to the constructor, which waits for it.
    std::promise<HWND> created;
    std::thread thread;
    std::atomic<DWORD> procThread{0};
    // Returns only when the window exists, so a test can send to it at once. A loop passed in
    // replaces the standard one below, and the thread ends when that loop returns.
    explicit UiThread(std::function<void(HWND)> loop = nullptr) {
        auto future = created.get_future();
        thread = std::thread([this, loop] {
            HWND w = makeRecorder();
            created.set_value(w);
            if (loop) {
                loop(w);
                return;
            }
            MSG msg;
            while (GetMessageA(&msg, nullptr, 0, 0)) DispatchMessageA(&msg);
        });
        window = future.get();
    }
    // Joining waits for the loop to end, so a test must have posted WM_QUIT, or made the loop end
    // some other way, before the object goes out of scope. A test that joined the thread itself
    // leaves nothing to do here.
    ~UiThread() {
        if (thread.joinable()) thread.join();
    }
    HWND window;
};

TEST_F(MessageTest, CrossThreadSendMessageRunsOnTheOwnerThreadAndAnswersItsResult) {
    std::atomic<DWORD> ranOn{0};
    log().handler = [&](HWND, UINT m, WPARAM w, LPARAM, LRESULT& r) {
        if (m != WM_USER) return false;
        ranOn = GetWindowThreadProcessId(log().of(WM_CREATE).back().hwnd, nullptr);
        // The sender's 21 becomes 42, a value that the default procedure would not answer.
        r = static_cast<LRESULT>(w * 2);
        return true;
    };
    UiThread ui;
    EXPECT_EQ(SendMessageA(ui.window, WM_USER, 21, 0), 42);
    EXPECT_EQ(ranOn.load(), GetWindowThreadProcessId(ui.window, nullptr));
    PostMessageA(ui.window, WM_QUIT, 0, 0);  // a posted WM_QUIT also ends GetMessage
}

TEST_F(MessageTest, CrossThreadSendWhileTheTargetWaitsInItsOwnSendDoesNotDeadlock) {
    // The UI thread sends to a window of the test thread while the test
    // thread is itself waiting in a send to the UI thread.
    HWND mine = makeRecorder();
    // The test thread sends WM_USER + 10 to the UI thread, whose handler sends WM_USER + 11 back
    // to a window of the test thread. That thread must serve it while still waiting for its own
    // answer, or both would wait forever. The inner send yields 100, and the outer one adds 1 to
    // make 101.
    log().handler = [&](HWND hwnd, UINT m, WPARAM, LPARAM, LRESULT& r) {
        if (m == WM_USER + 10 && hwnd != mine) {
            r = SendMessageA(mine, WM_USER + 11, 0, 0) + 1;
            return true;
        }
        if (m == WM_USER + 11 && hwnd == mine) {
            r = 100;
            return true;
        }
        return false;
    };
    UiThread ui;
    EXPECT_EQ(SendMessageA(ui.window, WM_USER + 10, 0, 0), 101);
    PostMessageA(ui.window, WM_QUIT, 0, 0);
}

TEST_F(MessageTest, SendToAThreadWhoseLoopEndedAnswersZeroAtOnce) {
    // Two signals hold the thread in the state under test: loopEnded says that it has stopped
    // pumping, release lets it finish.
    std::promise<void> loopEnded;
    std::promise<void> release;
    auto ended = loopEnded.get_future();
    auto released = release.get_future().share();
    log().handler = [](HWND, UINT m, WPARAM, LPARAM, LRESULT& r) {
        if (m != WM_USER) return false;
        r = 5;
        return true;
    };
    UiThread ui([&](HWND) {
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0)) DispatchMessageA(&msg);
        loopEnded.set_value();
        released.wait();  // alive, but no longer pumping
    });
    // While the loop runs the handler answers 5, so the 0 further down can only come from the loop
    // having ended.
    EXPECT_EQ(SendMessageA(ui.window, WM_USER, 0, 0), 5);
    PostMessageA(ui.window, WM_QUIT, 0, 0);
    ended.wait();
    EXPECT_EQ(SendMessageA(ui.window, WM_USER, 0, 0), 0);
    // Must come before the join, since the thread waits for it.
    release.set_value();
    ui.thread.join();
    // The thread has ended: its windows are gone with it.
    EXPECT_FALSE(IsWindow(ui.window));
    // Here the window itself no longer exists, where before only its loop had ended. The answer is
    // 0 in both cases.
    EXPECT_EQ(SendMessageA(ui.window, WM_USER, 0, 0), 0);
}

TEST_F(MessageTest, InSendMessageIsTrueOnlyWhileHandlingAnotherThreadsSend) {
    // Starts at -1, which is neither TRUE nor FALSE, so a handler that never ran would show.
    std::atomic<int> inSend{-1};
    log().handler = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT& r) {
        if (m != WM_USER) return false;
        inSend = InSendMessage();
        r = 1;
        return true;
    };
    UiThread ui;
    SendMessageA(ui.window, WM_USER, 0, 0);
    EXPECT_EQ(inSend.load(), TRUE);
    PostMessageA(ui.window, WM_QUIT, 0, 0);
    ui.thread.join();
    // A send within one thread calls the procedure directly, so InSendMessage answers FALSE
    // although a SendMessage is in progress.
    SendMessageA(makeRecorder(), WM_USER, 0, 0);
    EXPECT_EQ(inSend.load(), FALSE);
}

TEST_F(MessageTest, WmTimerIsMadeOnlyWhenTheFakeClockReachesItsTime) {
    // From here time moves only through advanceClock, so the test needs no sleeping.
    // Clean::TearDown switches the fake clock off again.
    win32::testing::useFakeClock(true);
    HWND w = makeRecorder();
    EXPECT_EQ(SetTimer(w, 42, 100, nullptr), 42u);
    win32::testing::pumpMessages();
    EXPECT_TRUE(log().of(WM_TIMER).empty());
    // One millisecond short of the period of 100. The single step further down completes it.
    win32::testing::advanceClock(99);
    win32::testing::pumpMessages();
    EXPECT_TRUE(log().of(WM_TIMER).empty());
    win32::testing::advanceClock(1);
    win32::testing::pumpMessages();
    ASSERT_EQ(log().of(WM_TIMER).size(), 1u);
    EXPECT_EQ(log().of(WM_TIMER)[0].wParam, 42u);
    // A late timer is made once, not once per missed period.
    win32::testing::advanceClock(1000);
    // Ten periods went by, yet only one message is added, which makes two in all.
    win32::testing::pumpMessages();
    EXPECT_EQ(log().of(WM_TIMER).size(), 2u);
    EXPECT_TRUE(KillTimer(w, 42));
    EXPECT_FALSE(KillTimer(w, 42));
    win32::testing::advanceClock(1000);
    win32::testing::pumpMessages();
    EXPECT_EQ(log().of(WM_TIMER).size(), 2u);
}

TEST_F(MessageTest, SetTimerAgainWithTheSameIdReplacesItAndDestroyKillsIt) {
    win32::testing::useFakeClock(true);
    HWND w = makeRecorder();
    SetTimer(w, 1, 100, nullptr);
    // Same window and same id, so this replaces the 100 ms timer. Nothing comes at 100, and the
    // one message comes at 100 + 400 = 500.
    SetTimer(w, 1, 500, nullptr);
    win32::testing::advanceClock(100);
    win32::testing::pumpMessages();
    EXPECT_TRUE(log().of(WM_TIMER).empty());
    win32::testing::advanceClock(400);
    win32::testing::pumpMessages();
    EXPECT_EQ(log().of(WM_TIMER).size(), 1u);
    DestroyWindow(w);
    // Destroying the window has already removed its timer, so there is none left to kill.
    EXPECT_FALSE(KillTimer(w, 1));
}

// A TIMERPROC is a plain function without a context argument, so the count is a global that the
// test resets before use.
int timerProcCalls = 0;
void CALLBACK countingTimerProc(HWND, UINT, UINT_PTR, DWORD) { ++timerProcCalls; }

TEST_F(MessageTest, ATimerWithACallbackCallsItInsteadOfTheWindowProcedure) {
    win32::testing::useFakeClock(true);
    HWND w = makeRecorder();
    timerProcCalls = 0;
    SetTimer(w, 3, 10, countingTimerProc);
    win32::testing::advanceClock(10);
    // The callback runs when the timer message is dispatched, so the queue must be pumped for it
    // too.
    win32::testing::pumpMessages();
    EXPECT_EQ(timerProcCalls, 1);
    EXPECT_TRUE(log().of(WM_TIMER).empty());
}

TEST_F(MessageTest, WmPaintIsMadeForAVisibleInvalidWindowUntilItIsValidated) {
    HWND w = makeRecorder();
    win32::testing::pumpMessages();
    EXPECT_TRUE(log().of(WM_PAINT).empty());  // hidden: nothing to paint
    ShowWindow(w, SW_SHOW);
    // Posted after the window has become visible and invalid, and still handled first: paint is
    // made only when no posted message is waiting.
    PostMessageA(w, WM_USER, 0, 0);
    win32::testing::pumpMessages();
    // Paint comes after the posted message, once: the default procedure validates.
    ASSERT_EQ(log().of(WM_PAINT).size(), 1u);
    size_t userAt = 0, paintAt = 0;
    for (size_t i = 0; i < log().messages.size(); ++i) {
        if (log().messages[i].message == WM_USER) userAt = i;
        if (log().messages[i].message == WM_PAINT) paintAt = i;
    }
    EXPECT_LT(userAt, paintAt);
    InvalidateRect(w, nullptr, TRUE);
    win32::testing::pumpMessages();
    EXPECT_EQ(log().of(WM_PAINT).size(), 2u);
    InvalidateRect(w, nullptr, TRUE);
    // Validating before the pump takes away the reason to paint, so the count stays at 2.
    ValidateRect(w, nullptr);
    win32::testing::pumpMessages();
    EXPECT_EQ(log().of(WM_PAINT).size(), 2u);
}

TEST_F(MessageTest, AnExceptionFromAWindowProcedureReachesTheCallerOfTheLoop) {
    HWND w = makeRecorder();
    log().handler = [](HWND, UINT m, WPARAM, LPARAM, LRESULT&) -> bool {
        if (m == WM_USER) throw std::runtime_error("from the procedure");
        return false;
    };
    PostMessageA(w, WM_USER, 0, 0);
    MSG msg;
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    // A send within the thread and a dispatched message both run the procedure on the caller's
    // stack, so the exception passes through either call.
    EXPECT_THROW(DispatchMessageA(&msg), std::runtime_error);
    EXPECT_THROW(SendMessageA(w, WM_USER, 0, 0), std::runtime_error);
}

TEST_F(MessageTest, AnExceptionInACrossThreadSendAnswersTheSenderZeroAndLeavesTheOwnersLoop) {
    log().handler = [](HWND, UINT m, WPARAM, LPARAM, LRESULT&) -> bool {
        if (m == WM_USER) throw std::runtime_error("boom");
        return false;
    };
    // Tells the test thread whether the exception came out of the UI thread's loop. It is declared
    // before ui, so it outlives the thread, which is joined when ui is destroyed.
    std::promise<bool> caught;
    auto result = caught.get_future();
    // No WM_QUIT is posted in this test: the exception itself ends the loop and lets the thread
    // finish.
    UiThread ui([&](HWND) {
        MSG msg;
        try {
            while (GetMessageA(&msg, nullptr, 0, 0)) DispatchMessageA(&msg);
            caught.set_value(false);
        } catch (const std::runtime_error&) {
            caught.set_value(true);
        }
    });
    // The exception stays on the owner's thread, and the sender is released with 0 instead of
    // waiting on.
    EXPECT_EQ(SendMessageA(ui.window, WM_USER, 0, 0), 0);
    EXPECT_TRUE(result.get());
}

TEST_F(MessageTest, RegisteredMessagesAreSharedByNameIgnoringCase) {
    UINT a = RegisterWindowMessageA("TaskbarCreated");
    // Registered messages are numbered from 0xC000 up, above the WM_USER and WM_APP ranges, so
    // they cannot clash with those.
    EXPECT_GE(a, 0xC000u);
    EXPECT_EQ(RegisterWindowMessageA("taskbarcreated"), a);
    EXPECT_NE(RegisterWindowMessageA("Other"), a);
}

}  // namespace

#include "../View.h"

namespace {

TEST_F(MessageTest, AnExceptionAViewDeferredIsRethrownByTheNextMessageFetch) {
    // The exception is held as a pointer until a message fetch throws it. That fetch also drops
    // it, so the second one only reports an empty queue.
    win32::user::deferException(std::make_exception_ptr(std::logic_error("from a view callback")));
    MSG msg;
    EXPECT_THROW(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE), std::logic_error);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));  // once only
}

}  // namespace
