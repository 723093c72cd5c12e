// What the administrator sees of a session and how one is ended from
// outside (the revocation of an account, the admin API, a drain).
#include "../metrics/FtpMetrics.h"
#include "ThreadOrvaFtpServer.h"
#include "orva3/define/DefineFtp.h"

std::string ThreadOrvaFtpServer::listenerName() const
{
    return getNetwork().implicitTls ? FtpMetrics::LISTENER_IMPLICIT : FtpMetrics::LISTENER_MAIN;
}

void ThreadOrvaFtpServer::processEndRequested()
{
    server.recordEndRequested();
    sendCodeText(orva3::define::DefineFtp::CODE_421,
                 orva3::define::DefineFtp::getResponseMessage(orva3::define::DefineFtp::CODE_421));
}
