// Window timers: WM_TIMER reaches the window's processTimer; a restart kills
// the running timer first.
#include "orva3/windows/Component/Component.h"
#include "orva3/windows/Timer/Timer.h"
#include "../../Procedure/tests/ToolkitFixture.h"

using orva3::windows::Timer;

namespace {

// Stands at the end of the message path: the id of a WM_TIMER that reaches the attached window is
// kept in order of arrival.
struct Ticks : orva3::windows::Component {
    std::vector<WPARAM> ids;
    int processTimer(WPARAM id, LPARAM) override {
        ids.push_back(id);
        return 1;
    }
};

struct TimerTest : toolkit::Fixture {
    Ticks target;
    HWND window = nullptr;
    void SetUp() override {
        Fixture::SetUp();
        // The clock is switched before a test starts a timer, so time moves only by advanceClock
        // and no test has to wait.
        win32::testing::useFakeClock(true);
        window = toolkit::makeHost();
        target.attach(window);
    }
};

TEST_F(TimerTest, StartDeliversWmTimerToProcessTimerAndStopEndsIt) {
    Timer timer;
    // With timerId still 0, stop answers 0 without calling KillTimer.
    EXPECT_EQ(timer.stop(), 0);
    timer.start(window, 7, 1000);
    EXPECT_TRUE(timer.isRunning());
    win32::testing::advanceClock(1000);
    win32::testing::pumpMessages();
    EXPECT_EQ(target.ids, (std::vector<WPARAM>{7}));
    EXPECT_NE(timer.stop(), 0);
    EXPECT_FALSE(timer.isRunning());
    EXPECT_EQ(timer.stop(), 0);
    // Five more periods of 1000 ms pass; a timer still running would add to the one id recorded.
    win32::testing::advanceClock(5000);
    win32::testing::pumpMessages();
    EXPECT_EQ(target.ids.size(), 1u);
}

TEST_F(TimerTest, StartingAgainWithAnotherIdKillsTheFirstTimer) {
    Timer timer;
    timer.start(window, 1, 100);
    timer.start(window, 2, 100);
    win32::testing::advanceClock(100);
    win32::testing::pumpMessages();
    EXPECT_EQ(target.ids, (std::vector<WPARAM>{2}));
    EXPECT_FALSE(KillTimer(window, 1));  // already gone
}

TEST_F(TimerTest, DestroyingTheObjectStopsTheTimer) {
    {
        // The inner scope runs ~Timer while the window still exists, before the clock reaches the
        // first 10 ms period.
        Timer timer;
        timer.start(window, 3, 10);
    }
    win32::testing::advanceClock(100);
    win32::testing::pumpMessages();
    EXPECT_TRUE(target.ids.empty());
}

}  // namespace
