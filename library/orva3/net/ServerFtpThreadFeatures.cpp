// FEAT: the extensions this session serves beyond RFC 959, one per line
// behind a blank, between "211-Extensions supported:" and "211 End".
#include "orva3/net/ServerFtpThread.h"

#include "orva3/define/DefineFtp.h"
#include "orva3/net/ResponseFtpLines.h"

namespace orva3::net {

using orva3::define::DefineFtp;

int ServerFtpThread::responseFeat() {
    // Asked before a login as well: a client decides how to log in by it.
    std::vector<std::string> features = {"EPRT",       "EPSV", "MDTM", describeMlstFacts(),
                                         "REST STREAM", "SIZE",       "UTF8"};
    addFeatures(features);
    ResponseFtpLines response(DefineFtp::CODE_211, "Extensions supported:", features, "End");
    sendReply(&response);
    return DefineFtp::CODE_211;
}

}  // namespace orva3::net
