/*
 * Empties a running server of its sessions before a stop. drain first marks the node as draining,
 * then calls endIdleSessions again and again; each pass ends the sessions that have been idle long
 * enough and returns how many still run. The loop leaves when none is left, when the deadline is
 * reached or when stopNow returns true, and each way out writes its own record. Sessions still
 * running at a time-out or an early stop are left as they are for the caller's stop to handle.
 */
#include "ServiceDrain.h"

#include <time.h>

#include "../services/NodeReadiness.h"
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

// Read from the monotonic clock, so setting the system time during a drain neither shortens nor
// stretches it. 12 s and 345678901 ns give 12345.
long long millisecondsNow()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void writeLog(int code, const orva3::type::PairList& values, int line)
{
    if (orva3::log::Logger::isEnabled(code)) orva3::log::Logger::output(code, values, SOURCE_NAME, "drain", line);
}

}  // namespace

namespace ServiceDrain {

const char* const REASON_IDLE = "サーバの停止のため(操作のないセッション)";

int endIdleSessions(OrvaFtpServer& server, unsigned long long idleMilliseconds)
{
    server.pruneSessions();
    OrvaFtpServer::SessionsView view = server.getSessions();
    int left = 0;
    for (orva3::session::Session* session : view) {
        if (!session->isRunning()) continue;
        // Counted before it is told to end, so a session ended in this pass still counts as left;
        // the caller sees 0 only in a later pass, once it no longer runs.
        ++left;
        if (!session->isServingCommand() && session->idleMilliseconds() >= idleMilliseconds)
            session->endWithReason(REASON_IDLE);
    }
    return left;
}

void drain(OrvaFtpServer& server, int seconds, int idleSeconds, const std::function<bool(int milliseconds)>& stopNow)
{
    NodeReadiness::startDraining();
    const long long begun = millisecondsNow();
    // Widened before the multiplication, so a large number of seconds cannot overflow an int.
    const long long deadline = begun + static_cast<long long>(seconds) * 1000;
    const unsigned long long idle = static_cast<unsigned long long>(idleSeconds) * 1000;
    int left = endIdleSessions(server, idle);
    {
        orva3::type::PairList values;
        values.addInt("SECONDS", seconds);
        values.addInt("SESSIONS", left);
        writeLog(MESSAGE_BEGUN, values, __LINE__);
    }
    for (;;) {
        if (left == 0) {
            orva3::type::PairList values;
            values.addInt("SECONDS", static_cast<int>((millisecondsNow() - begun) / 1000));
            writeLog(MESSAGE_DONE, values, __LINE__);
            return;
        }
        const long long now = millisecondsNow();
        if (now >= deadline) {
            orva3::type::PairList values;
            values.addInt("SECONDS", seconds);
            values.addInt("SESSIONS", left);
            writeLog(MESSAGE_TIME_OVER, values, __LINE__);
            return;
        }
        // Positive here, since the deadline was checked just above: with 30 ms left the wait is
        // 30, with 5000 left it is 100. stopNow is the loop's only pause, so it has to do the
        // waiting itself.
        const long long rest = deadline - now;
        if (stopNow(static_cast<int>(rest < LOOK_MILLISECONDS ? rest : LOOK_MILLISECONDS))) {
            orva3::type::PairList values;
            values.addInt("SESSIONS", left);
            writeLog(MESSAGE_STOPPED_AT_ONCE, values, __LINE__);
            return;
        }
        left = endIdleSessions(server, idle);
    }
}

}  // namespace ServiceDrain
