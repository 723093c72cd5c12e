// The command handlers that leave a record: each calls the library's handler
// of its command and logs only when that handler answers its success code,
// the record following the reply's own, before the reply goes out.
// QUIT and an unknown command build their reply themselves and log first.
// What changes files is an event (MKD, DELE, RMD, RNTO here; a transfer at
// its end, processTransferEnded), whose records EventRecords writes.
#include "ThreadOrvaFtpServer.h"

#include "orva3/UtilityNumber.h"
#include "orva3/define/DefineFtp.h"
#include "orva3/define/DefineString.h"

using orva3::define::DefineFtp;
using orva3::net::ServerFtpThread;

namespace {

// The records' source name: constexpr, so that their places are made at
// compile time.
constexpr const char* SOURCE_NAME = "ThreadOrvaFtpServer";

// Ports become text in the same NUMBER_NORMAL form responseEprt uses, so the records of PORT and
// EPRT read alike.
std::string number(int value)
{
    return orva3::UtilityNumber::intToString(value, orva3::define::DefineString::NUMBER_NORMAL);
}

}  // namespace

// Needs no ReplyFollower: the answer is 221 in every case, so the record has no outcome to wait
// for.
int ThreadOrvaFtpServer::responseQuit()
{
    const std::string text = std::string(GOODBYE_TEXT) +
                             DefineFtp::getResponseMessage(DefineFtp::CODE_221);
    orva3::type::PairList values;
    values.add("USER", getUser());
    writeLog(2000006, values, "ThreadOrvaFtpServer::responseQuit", __LINE__);
    sendCodeText(DefineFtp::CODE_221, text);
    return DefineFtp::CODE_221;
}

// Like QUIT it has a single outcome, 500, so it writes its record without waiting for a code. The
// command and its argument come off the wire as the client typed them and pass through shown();
// the user, address and port are the session's own.
int ThreadOrvaFtpServer::responseUnknown(std::string command, std::string argument)
{
    orva3::type::PairList values;
    values.add("USER", getUser());
    values.add("METHOD", shown(command));
    values.add("OPTION", shown(argument));
    values.add("IPADDRESS", getIpAddress());
    values.add("PORT", number(getPort()));
    writeLog(2000007, values, "ThreadOrvaFtpServer::responseUnknown", __LINE__);
    sendCodeText(DefineFtp::CODE_500, DefineFtp::getResponseMessage(DefineFtp::CODE_500));
    return DefineFtp::CODE_500;
}

// The follower must exist before the library's handler is called, because the reply is sent inside
// that call. It captures host and port by reference, which is sound since both outlive the call,
// and the handler gets its own copy of host. Its result is returned unchanged: the follower only
// watches the code.
int ThreadOrvaFtpServer::responsePort(std::string host, int port)
{
    const ReplyFollower record(*this, [&](int code) {
        if (code != DefineFtp::CODE_200) return;
        orva3::type::PairList values;
        values.add("USER", getUser());
        // These are the command's own arguments, whereas responseEprt has only an unparsed
        // argument and reads the parsed address back through getDataHost and getDataPort.
        values.add("IPADDRESS", host);
        values.add("PORT", number(port));
        writeLog(2000008, values, "ThreadOrvaFtpServer::responsePort", __LINE__);
    });
    return ServerFtpThread::responsePort(host, port);
}

int ThreadOrvaFtpServer::responsePasv()
{
    const ReplyFollower record(*this, [&](int code) {
        // Only 227 counts here; the 229 of EPSV leaves the same record number from responseEpsv.
        if (code != DefineFtp::CODE_227) return;
        // One place serves every session: constinit has it built at compile time, so it may hold
        // only constants. What differs per call, such as the user, goes into the values array.
        static constinit orva3::log::RecordPlace PLACE(2000009, SOURCE_NAME, "ThreadOrvaFtpServer::responsePasv",
                                                       __LINE__);
        const std::string user = getUser();
        const orva3::log::RecordValue values[] = {{"USER", user}};
        writeLog(PLACE, values);
    });
    return ServerFtpThread::responsePasv();
}

int ThreadOrvaFtpServer::responseType(std::string argument)
{
    const ReplyFollower record(*this, [&](int code) {
        if (code != DefineFtp::CODE_200) return;
        static constinit orva3::log::RecordPlace PLACE(2000010, SOURCE_NAME, "ThreadOrvaFtpServer::responseType",
                                                       __LINE__);
        const std::string user = getUser();
        // shownView answers a view, not a string, so holder is declared here to stay alive until
        // writeLog has read the array.
        std::string holder;
        const orva3::log::RecordValue values[] = {{"USER", user}, {"TYPE", shownView(argument, holder)}};
        writeLog(PLACE, values);
    });
    return ServerFtpThread::responseType(argument);
}

int ThreadOrvaFtpServer::responseMkd(std::string path, std::string unused)
{
    // The event names MKD by constant, so an XMKD that arrives through this method is reported as
    // MKD too.
    const ReplyFollower event(*this, [&](int code) {
        if (code == DefineFtp::CODE_257) emitFileEvent(orva3::session::EventKind::MKDIR, DefineFtp::COMMAND_MKD, path);
    });
    return ServerFtpThread::responseMkd(path, unused);
}

// For XMKD docs answered with 257, two followers act on one reply: responseMkd's emits the MKDIR
// event for docs, then this one writes 2000011 with PATH docs. Emitting an event here as well
// would report the folder twice.
int ThreadOrvaFtpServer::responseXmkd(std::string path, std::string unused)
{
    // The library's XMKD runs MKD through the virtual table: MKD's record
    // comes first, then this one.
    const ReplyFollower record(*this, [&](int code) {
        if (code != DefineFtp::CODE_257) return;
        orva3::type::PairList values;
        values.add("USER", getUser());
        values.add("PATH", shown(path));
        writeLog(2000011, values, "ThreadOrvaFtpServer::responseXmkd", __LINE__);
    });
    return ServerFtpThread::responseXmkd(path, unused);
}

int ThreadOrvaFtpServer::responseDele(std::string path, std::string unused)
{
    // Only 250 means the file is gone; with another code no event is emitted here.
    const ReplyFollower event(*this, [&](int code) {
        if (code == DefineFtp::CODE_250) emitFileEvent(orva3::session::EventKind::DELETE, DefineFtp::COMMAND_DELE, path);
    });
    return ServerFtpThread::responseDele(path, unused);
}

int ThreadOrvaFtpServer::responseRmd(std::string path)
{
    const ReplyFollower event(*this, [&](int code) {
        if (code == DefineFtp::CODE_250) emitFileEvent(orva3::session::EventKind::RMDIR, DefineFtp::COMMAND_RMD, path);
    });
    return ServerFtpThread::responseRmd(path);
}

// Adds only the record 2000015; the RMDIR event is already emitted by responseRmd, under the name
// RMD.
int ThreadOrvaFtpServer::responseXrmd(std::string path)
{
    // Reaches responseRmd through the virtual table first.
    const ReplyFollower record(*this, [&](int code) {
        if (code != DefineFtp::CODE_250) return;
        orva3::type::PairList values;
        values.add("USER", getUser());
        values.add("PATH", shown(path));
        writeLog(2000015, values, "ThreadOrvaFtpServer::responseXrmd", __LINE__);
    });
    return ServerFtpThread::responseXrmd(path);
}

int ThreadOrvaFtpServer::responseRnto(std::string source, std::string target)
{
    // A rename is one event carrying both paths, emitted only once the target is in place, that is
    // on 250.
    const ReplyFollower event(*this, [&](int code) {
        if (code == DefineFtp::CODE_250)
            emitFileEvent(orva3::session::EventKind::RENAME, DefineFtp::COMMAND_RNTO, source, target);
    });
    return ServerFtpThread::responseRnto(source, target);
}


// The shared last step of the four path commands. Callers reach it only from a follower that has
// seen the success code, since nothing here checks the outcome. The paths are handed over as the
// client sent them, without shown(); target stays empty except for a rename.
void ThreadOrvaFtpServer::emitFileEvent(orva3::session::EventKind kind, const std::string& request,
                                        const std::string& path, const std::string& target)
{
    orva3::session::Event event = fileEvent(kind, request, path, target);
    server.emit(event);
}
