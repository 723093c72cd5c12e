#include "WinMain.h"

#include "../console/WebConsole.h"
#include "../server/OrvaFtpServerMain.h"
#include "../services/ProgramGlobals.h"
#include "../server/ProgramIcons.h"
#include "../server/UtilityServer.h"
#include "../records/ServerRunFile.h"
#include "../window/PropertyZeb.h"
#include "orva3/log/Logger.h"

namespace {

const char* const SOURCE_NAME = "OrvaFtpServerMain";
const char* const METHOD_NAME = "WinMain";
constexpr int MESSAGE_WINDOW_OPENING = 2000001;
constexpr int MESSAGE_WINDOW_CLOSED = 2000002;
constexpr int MESSAGE_ALREADY_RUNNING = 2000003;
constexpr int MESSAGE_EXCEPTION = 4000002;

void writeLog(int code, int line)
{
    if (orva3::log::Logger::isEnabled(code)) orva3::log::Logger::outputCode(code, SOURCE_NAME, METHOD_NAME, line);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    PropertyZeb sheet(instance);
    // The window's server owns its data folder until it closes: the admin
    // command refuses to edit under it (see ServerRunFile.h). Without a
    // display it runs headless and says so to whoever asks.
    const char* const mode =
        GetSystemMetrics(SM_CMONITORS) == 0 ? ServerRunFile::MODE_HEADLESS : ServerRunFile::MODE_WINDOW;
    setRunMode(mode);
    if (initializeServer(instance) == 0) return 0;

    try {
        if (UtilityServer::isAlreadyRunning()) {
            // The first instance has been brought to the front.
            writeLog(MESSAGE_ALREADY_RUNNING, __LINE__);
        } else {
            writeLog(MESSAGE_WINDOW_OPENING, __LINE__);
            WebConsole::startWithApi(mode);
            sheet.doModal(instance, programTitle, nullptr, 0, &iconMain);
            WebConsole::stopWithApi();
            writeLog(MESSAGE_WINDOW_CLOSED, __LINE__);
        }
    } catch (...) {
        try {
            writeLog(MESSAGE_EXCEPTION, __LINE__);
        } catch (...) {
            // Nothing left to tell it with; the shutdown still runs.
        }
    }
    // Also after an exception, before the server it reads is gone.
    WebConsole::stopWithApi();
    // Also in a second instance, which writes nothing back.
    finalizeServer();
    return 1;
}
