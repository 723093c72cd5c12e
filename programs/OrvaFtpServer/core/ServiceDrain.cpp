/*
 * Holds the caller in a polling loop while sessions finish their commands. drain marks the node as
 * draining, then alternates between a count from runningCommands and a wait inside the caller's
 * stopNow. The loop ends when the count is zero, the deadline has passed or stopNow returns true,
 * and each exit writes its own record.
 */
#include "ServiceDrain.h"

#include <time.h>

#include "NodeReadiness.h"
#include "OrvaFtpServer.h"
#include "orva3/log/Logger.h"
#include "orva3/type/PairList.h"

namespace {

const char* const SOURCE_NAME = "ServiceDrain";
constexpr int MESSAGE_BEGUN = 2000110;
constexpr int MESSAGE_DONE = 2000111;
constexpr int MESSAGE_TIME_OVER = 3000110;
constexpr int MESSAGE_STOPPED_AT_ONCE = 3000111;
// How often the sessions are counted again while commands run.
constexpr int LOOK_MILLISECONDS = 100;

long long millisecondsNow()
{
    timespec now {};
    // Monotonic, so a change of the wall clock neither shortens nor stretches the drain.
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void writeLog(int code, const orva3::type::PairList& values, int line)
{
    if (orva3::log::Logger::isEnabled(code)) orva3::log::Logger::output(code, values, SOURCE_NAME, "drain", line);
}

}  // namespace

namespace ServiceDrain {

int runningCommands(OrvaFtpServer& server)
{
    server.pruneSessions();
    OrvaFtpServer::SessionsView view = server.getSessions();
    int running = 0;
    for (const orva3::session::Session* session : view) {
        if (session->isServingCommand()) ++running;
    }
    return running;
}

void drain(OrvaFtpServer& server, int seconds, const std::function<bool(int milliseconds)>& stopNow)
{
    NodeReadiness::startDraining();
    const long long begun = millisecondsNow();
    // Widened before multiplying: 3000000 seconds in milliseconds would overflow a 32-bit int.
    const long long deadline = begun + static_cast<long long>(seconds) * 1000;
    int running = runningCommands(server);
    {
        orva3::type::PairList values;
        values.addInt("SECONDS", seconds);
        values.addInt("SESSIONS", running);
        writeLog(MESSAGE_BEGUN, values, __LINE__);
    }
    for (;;) {
        // Tested before the deadline, so a drain of 0 seconds with nothing running is recorded as
        // done, not as out of time.
        if (running == 0) {
            orva3::type::PairList values;
            values.addInt("SECONDS", static_cast<int>((millisecondsNow() - begun) / 1000));
            writeLog(MESSAGE_DONE, values, __LINE__);
            return;
        }
        const long long now = millisecondsNow();
        if (now >= deadline) {
            orva3::type::PairList values;
            values.addInt("SECONDS", seconds);
            values.addInt("SESSIONS", running);
            writeLog(MESSAGE_TIME_OVER, values, __LINE__);
            return;
        }
        const long long left = deadline - now;
        // The loop's only pause. The last wait is cut to the time left: 250 ms are waited as 100,
        // 100 and 50.
        if (stopNow(static_cast<int>(left < LOOK_MILLISECONDS ? left : LOOK_MILLISECONDS))) {
            orva3::type::PairList values;
            values.addInt("SESSIONS", running);
            writeLog(MESSAGE_STOPPED_AT_ONCE, values, __LINE__);
            return;
        }
        running = runningCommands(server);
    }
}

}  // namespace ServiceDrain
