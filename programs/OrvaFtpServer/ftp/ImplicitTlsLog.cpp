/*
 * Logs how the start of the implicit FTPS port turned out. Each outcome gathers its values in a
 * list and passes it with its code to one shared helper, which asks the logger whether that code
 * is enabled before it writes. A socket error is turned into a readable reason separately, as text
 * that fits the record of a port not served.
 */
#include "ImplicitTlsLog.h"

#include <win32/winsock.h>

#include "orva3/UtilityFormat.h"
#include "orva3/UtilityNumber.h"
#include "orva3/define/DefineString.h"
#include "orva3/log/Logger.h"
#include "orva3/type/PairList.h"

namespace {

const char* const SOURCE_NAME = "OrvaFtpServer";
constexpr int MESSAGE_SERVED = 2000050;
constexpr int MESSAGE_NOT_SERVED = 3000050;

// The line is the caller's, so a record points to the outcome that wrote it.
void writeLog(int code, const orva3::type::PairList& values, int line)
{
    if (orva3::log::Logger::isEnabled(code))
        orva3::log::Logger::output(code, values, SOURCE_NAME, "OrvaFtpServer::start", line);
}

std::string number(int value)
{
    return orva3::UtilityNumber::intToString(value, orva3::define::DefineString::NUMBER_NORMAL);
}

}  // namespace

const char* const ImplicitTlsLog::REASON_NO_TLS = "TLSが有効になっていないか、証明書が使用できません";
const char* const ImplicitTlsLog::REASON_BAD_PORT = "ポート番号は1から65535で指定して下さい";

void ImplicitTlsLog::served(int port)
{
    orva3::type::PairList values;
    values.add("PORT", number(port));
    writeLog(MESSAGE_SERVED, values, __LINE__);
}

void ImplicitTlsLog::notServed(int port, const std::string& reason)
{
    orva3::type::PairList values;
    values.add("PORT", number(port));
    values.add("REASON", reason);
    writeLog(MESSAGE_NOT_SERVED, values, __LINE__);
}

std::string ImplicitTlsLog::listenFailure(int error)
{
    // Linux keeps ports below 1024 (990 among them) for the administrator.
    if (error == WSAEACCES)
        return "1024未満のポートを使用する権限がありません(rootまたはCAP_NET_BIND_SERVICEが必要です)";
    if (error == WSAEADDRINUSE) return "ポートが既に使用されています";
    // Other errors keep their number in the text: 5 ends in エラー=5.
    return orva3::UtilityFormat::format("ポートで待ち受けできません(エラー=%d)", error);
}
