#pragma once
// One FTP session: the thread that serves one control connection from the
// greeting to the end. It owns the session's state (login, user, transfer
// type, data-connection settings, the pending rename, the file system that
// confines every client path to the session's root), reads each command
// through its receiver, offers it to processReceive, looks its command word
// up in the command table (ServerFtpThreadCommands.cpp), whose row says what
// the command needs (a login, TLS offered, no EPSV ALL, ...) before its
// virtual handler runs, and sends every reply through sendReply
// (processSend, then the sender); receiver and sender run on this thread.
// Beneath it the engine base every protocol shares (SessionEngine: the
// network settings, the home's files under the account's policy). It has
// no wake socket of its own: an end asked from another thread shuts the
// control connection's receiving side (requestEnd), which every wait of
// the session watches, so an idle session holds its connection and no
// other descriptor (its home's folder is shared with every session of that
// home).
//
// Waits: every wait of a command on anything but the next command line
// (the data connection's accept and connect, its TLS handshake, the
// transfer, the listing's send, the data connection's end) goes through
// controlWatch, which watches the control connection meanwhile: a line
// there is the client's abort of the command (426, then 226 for it), and
// a client that leaves ends the wait at once, so its session ends and
// frees what it holds. A transfer or listing that did not complete ends
// its data connection at once, without TLS's close_notify (a half-sent
// record cannot be ended cleanly, and a client that stopped reading would
// hold the session for it).
//
// Trust model: command lines are cut only by RequestFtp; client paths are
// resolved only by the session's storage (see storage/Storage.h; the local
// one confines them with FileSystemRoot). A PORT address must be the
// control connection's peer, at an unprivileged port, and a passive data
// connection is taken only from that peer, so a session cannot be turned
// against a third host or a service of the client's own. EPRT and EPSV
// pass through the same checks and the same listener. Behind a load
// balancer (network.proxy) the peer is the client a trusted balancer's
// PROXY protocol header names, taken before the greeting (and before TLS)
// on the control connection and before the accept's check on a passive
// data connection (ServerFtpThreadProxy.cpp); nobody else may name one.
//
// Families: a session speaks the family of its control connection (an
// IPv4 client reached through a dual-stack listener is an IPv4 session
// with its dotted address). PASV and PORT name IPv4 addresses and serve
// IPv4 sessions only; EPSV and EPRT serve both, each session in its own
// family. The passive listener is kept across PASV and EPSV while it is
// still the one they would open (ServerFtpThreadPassive.cpp).
//
// Threads: every field is the session thread's, with two exceptions. The
// server sets overLimit, timeout and socket before resuming the thread, and
// closeSockets comes from another thread (server stop, forced disconnect)
// while this thread may be blocked on the control or data socket: it only
// shuts them down, under dataLock, which also covers every replacement of
// dataSocket and the closing of the sockets at the session's end. Sockets
// are closed and destroyed on this thread only, which also moves a
// transfer's bytes itself (no thread of its own); when run() ends, every socket the
// session holds is closed at once (releaseSockets), so its descriptors and
// its passive port are free before the server prunes the session.
//
// Names on the wire: a session speaks Shift_JIS, as the system does, or
// UTF-8 (RFC 2640), chosen by network.utf8Names at its start and by OPTS
// UTF8 ON/OFF later. The storage takes and gives names in UTF-8, the disk's
// own bytes: a UTF-8 session passes its paths as they are, a Shift_JIS one
// converts them at this edge (storagePath, sessionText), and a name with no
// Shift_JIS form is left out of its listings as if it were not there. A
// listed name that is not valid UTF-8 goes out escaped ("\xHH"). Commands
// run under the session's name encoding (win32/names.h). The user name is
// kept in Shift_JIS, as the accounts hold it; a name without a Shift_JIS
// form logs in as nobody.
//
// TLS (explicit FTPS): with a context set (setTls), AUTH TLS turns the
// control connection into TLS, PBSZ and PROT choose whether data
// connections are TLS too; a data connection must resume the control
// connection's TLS session. A session of the implicit FTPS port
// (network.implicitTls) begins TLS before its greeting, as if AUTH, PBSZ 0
// and PROT P had come. Without a context those commands stay unknown,
// as they were before TLS existed. See ServerFtpThreadTls.cpp; the rules
// and the state are the session's SessionTls.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <win32/sync.h>

#include "orva3/ftp/ControlWatch.h"
#include "orva3/net/ProxyHeaderReader.h"
#include "orva3/ftp/FtpDataThread.h"
#include "orva3/ftp/ListingStream.h"
#include "orva3/ftp/RequestReceiverFtp.h"
#include "orva3/ftp/ResponseFtp.h"
#include "orva3/ftp/ResponseSenderFtp.h"
#include "orva3/ftp/ServerFtpCommand.h"
#include "orva3/ftp/SessionChoices.h"
#include "orva3/net/SessionNetwork.h"
#include "orva3/ftp/SessionTls.h"
#include "orva3/net/SocketServerThread.h"
#include "orva3/net/SocketTcp.h"
#include "orva3/net/TlsContext.h"
#include "orva3/net/TransferPace.h"
#include "orva3/session/SessionEngine.h"
#include "orva3/session/SessionFiles.h"
#include "orva3/storage/Storage.h"
#include "orva3/type/Password.h"

namespace orva3::net {

// The policy and quota classes of every protocol's sessions, as the FTP
// engine's code names them.
using session::AccountUsage;
using session::QuotaReservation;
using session::SessionPolicy;

class ServerFtpThread : public session::SessionEngine {
public:
    static constexpr int DEFAULT_DATA_TIMEOUT = 5000;
    // Passive ports: first + k * PASSIVE_PORT_STEP up to last of the
    // network settings' range (by default PASSIVE_PORT_BASE up to below
    // PASSIVE_PORT_LIMIT); a range narrower than PASSIVE_STEP_RANGE steps
    // by 1, so every port a firewall forwards is used. The search starts at
    // a random one and steps up through them (wrapping) until one listens.
    static constexpr int PASSIVE_PORT_BASE = 49152;
    static constexpr int PASSIVE_PORT_STEP = 10;
    static constexpr int PASSIVE_PORT_LIMIT = 65535;
    static constexpr int PASSIVE_STEP_RANGE = 10000;
    static constexpr int PASSIVE_BACKLOG = 0;
    // PORT names the client's own address at this port or above.
    static constexpr int LOWEST_ACTIVE_PORT = 1024;
    // Transfers: the session moves the bytes itself and sleeps only until
    // the data connection is ready, the control connection has something, a
    // data time-out window ends or a speed limit's pause is over; it reports
    // progress at most every PROGRESS_PAUSE ms, and looks at the control
    // connection at least after every TRANSFER_ROUND bytes.
    static constexpr int PROGRESS_PAUSE = 100;
    static constexpr std::int64_t TRANSFER_ROUND = 4 * 1024 * 1024;
    // How long a failed transfer leaves the client to send a line
    // (an ABOR) before the receiver is stopped.
    static constexpr int RECEIVER_GRACE = 3000;
    // SIZE in ASCII type counts the line ends of files up to this size
    // (bytes); a larger one answers 550.
    static constexpr std::int64_t ASCII_SIZE_LIMIT = 64LL * 1024 * 1024;
    // The facts of MLSD and MLST, in the order they are shown.
    static constexpr int MLST_FACT_TYPE = ListingChoice::FACT_TYPE;
    static constexpr int MLST_FACT_SIZE = ListingChoice::FACT_SIZE;
    static constexpr int MLST_FACT_MODIFY = ListingChoice::FACT_MODIFY;
    static constexpr int MLST_FACT_PERM = ListingChoice::FACT_PERM;

    // The greeting's banner: six framed lines of 70 characters, each with
    // CR LF.
    static const std::string& getBanner();
    // The HELP text of this session, from the command table: its heading,
    // the words of the commands it serves (the TLS ones while TLS is
    // offered) in lines of HELP_COLUMNS, and "Help message.", LF between.
    std::string getHelpText() const;
    static constexpr int HELP_COLUMNS = 8;
    // The text QUIT puts before the standard 221 text.
    static const char* const GOODBYE_TEXT;

    // Takes over the control connection; the session's root is rootDir (a
    // relative one against the process's current directory).
    ServerFtpThread(SocketTcp* socket, std::string rootDir);
    // The thread has ended; stops the helper threads, then releases the
    // data socket and the rest.
    ~ServerFtpThread() override;

    ServerFtpThread* setDataTimeout(int milliseconds);
    int getDataTimeout() const;
    // The size of the parts a listing is sent in (LISTING_PART unless set
    // before the thread runs): what a listing holds in memory at most, and
    // the longest listing whose 150 tells its length.
    static constexpr std::size_t LISTING_PART = 64 * 1024;
    ServerFtpThread* setListingPart(std::size_t bytes);
    // Offers TLS with the loaded context (null: no TLS); requireLogin
    // refuses USER and PASS on a clear control connection (530),
    // requireData refuses transfers and listings without PROT P (521). Set
    // before the thread runs.
    ServerFtpThread* setTls(std::shared_ptr<const TlsContext> context, bool requireLogin, bool requireData);
    // The logged-in account's transfers and listings need PROT P (521
    // without it), whatever setTls said. On the session's thread.
    void requireProtectedData();
    bool isTlsOffered() const;
    // The server's network settings for this session; set before the
    // thread runs.
    ServerFtpThread* setNetwork(SessionNetwork value);
    const SessionNetwork& getNetwork() const;
    // What the logged-in account may do (see SessionPolicy): set by the
    // login on the session's thread; the empty policy allows everything.
    void setPolicy(SessionPolicy value);
    const SessionPolicy& getPolicy() const;
    // The control connection runs TLS (AUTH TLS succeeded).
    bool isControlSecured() const;
    // PROT P: data connections run TLS.
    bool isDataProtected() const;
    // FEAT's hook: the features this session serves beyond the base set,
    // one per entry, without FEAT's leading blank. FEAT's handler lists its
    // own features and these together. Here "AUTH TLS", "PBSZ" and "PROT"
    // when TLS is offered, nothing otherwise; an override calls this one and
    // adds its own.
    virtual void addFeatures(std::vector<std::string>& features) const;
    // The session's names are UTF-8 (readable from any thread).
    bool isUtf8Names() const;

    // Greeting, then the command loop; 0.
    int run() override;
    RequestReceiver* getRequestReceiver() override;
    ResponseSender* getResponseSender() override;
    // The control connection and the data socket shut down (never closed
    // here: their owner closes them once no thread uses them).
    void closeSockets() override;
    // From any thread: the session ends at once, whatever it waits for (the
    // next line, a data connection, a transfer, which fails), and tells
    // the client why (processEndRequested) before its connection goes.
    // False when the session has ended or is being cut already.
    bool requestEnd() override;
    // The Session's view of this thread: whether it still runs,
    // its listener ("ftp", or "ftps-implicit" for the implicit FTPS port),
    // and a forced disconnect (closeSockets).
    bool isRunning() override;
    std::string listenerName() const override;
    void disconnect() override;

    // Greeting: 220 with the banner, or 421 when over the limit. A greeting
    // that refuses the session for another reason sets greetingRefused:
    // the session then ends after it, as over the limit.
    virtual int responseConnect();
    virtual int responseUser(std::string argument);
    virtual int responsePass(std::string user, std::string password);
    virtual int responseQuit();
    virtual int responsePwd();
    virtual int responseXpwd();
    virtual int responseCwd(std::string path);
    virtual int responseXcwd(std::string path);
    // host: dotted decimal built by the dispatch, empty when the argument
    // was not six numbers; port: -1 then.
    virtual int responsePort(std::string host, int port);
    virtual int responsePasv();
    virtual int responseType(std::string argument);
    virtual int responseList(std::string argument);
    // The listing engine (NLST and LIST).
    virtual int responseNlst(std::string path, std::string option);
    virtual int responseMkd(std::string path, std::string unused);
    virtual int responseXmkd(std::string path, std::string unused);
    virtual int responseDele(std::string path, std::string unused);
    virtual int responseStor(std::string argument);
    virtual int responseRetr(std::string argument);
    virtual int responseCdup();
    virtual int responseRmd(std::string path);
    virtual int responseXrmd(std::string path);
    virtual int responseRnto(std::string source, std::string target);
    virtual int responseRnfr(std::string path);
    virtual int responseAppe(std::string argument);
    virtual int responseSyst();
    virtual int responseNoop();
    virtual int responseHelp();
    // MODE S and STRU F (stream mode, file structure) are the only ones
    // served: 200, 504 for another, 501 without one.
    virtual int responseMode(std::string argument);
    virtual int responseStru(std::string argument);
    // ABOR outside a transfer: 226, nothing to abort.
    virtual int responseAbor();
    // STAT: without an argument 211 with the session's status (user,
    // address, type, mode, data connection, TLS); with a path 213 and its
    // long listing on the control connection, 550 when nothing is there.
    virtual int responseStat(std::string argument);
    // ALLO and ACCT: 202, nothing to allocate and no account to give.
    virtual int responseAllo(std::string argument);
    virtual int responseAcct(std::string argument);
    virtual int responseUnknown(std::string command, std::string argument);
    virtual int responseSize(std::string path);
    virtual int responseMdtm(std::string path);
    // MFMT YYYYMMDDHHMMSS path: the file's last write set (UTC), 213 with
    // the time and the path; 501 for a time it cannot read, 550 where
    // nothing is or the storage does not set it.
    virtual int responseMfmt(std::string argument);
    // Beyond the original command set.
    // REST (stream mode): 350; the offset holds for the next command only.
    virtual int responseRest(std::string argument);
    // FEAT: 211 with every extension served, those of addFeatures included.
    virtual int responseFeat();
    // MLSD: the machine-readable listing of a directory on the data
    // connection; MLST: the facts of one entry on the control connection.
    virtual int responseMlsd(std::string path);
    virtual int responseMlst(std::string path);
    // OPTS: "MLST fact;fact;" chooses the facts that MLSD and MLST show;
    // "UTF8 ON" and "UTF8 OFF" the names' encoding.
    virtual int responseOpts(std::string argument);
    // EPSV: 229 with the passive port, "ALL" allows no other data-connection
    // command afterwards; EPRT: "|1|host|port|" (IPv4 sessions) or
    // "|2|host|port|" (IPv6 sessions) with the checks of PORT. The other
    // family answers 522 naming the session's own.
    virtual int responseEpsv(std::string argument);
    virtual int responseEprt(std::string argument);
    // AUTH TLS (AUTH SSL alike): 234, then the handshake on the control
    // connection within the control time-out. Answers 234 once TLS runs; a
    // failed handshake ends the session (processTlsFailed first).
    virtual int responseAuth(std::string argument);
    // PBSZ: 200 "PBSZ=0" under TLS.
    virtual int responsePbsz(std::string argument);
    // PROT: P or C after PBSZ.
    virtual int responseProt(std::string argument);

    // Hook on every received command (as received): 0 dispatches it, -1
    // ends the session, anything else drops it without a reply.
    virtual int processReceive(std::string command, std::string argument);
    // Hook on every reply: 0 sends it, anything else keeps it back.
    virtual int processSend(int code, const std::string& text);
    virtual void processStorProgress(std::string realPath, std::int64_t byteCount);
    virtual void processRetrProgress(std::string realPath, std::int64_t byteCount);
    virtual void processAppeProgress(std::string realPath, std::int64_t byteCount);
    // A transfer made no progress within the data time-out.
    virtual void processDataConnectTimeout(std::string command, std::string argument,
                                           std::int64_t byteCount);
    // A transfer (RETR, STOR, APPE) completed, just before its 226: the
    // bytes it moved on the data connection.
    virtual void processTransferCompleted(std::string command, std::string argument,
                                          std::int64_t byteCount);
    // A transfer ends incomplete (426): its command word, argument and the
    // bytes that moved before it ended.
    virtual void processTransferFailed(std::string command, std::string argument,
                                       std::int64_t byteCount);
    // An upload ends because its file refused a write (451, or 452 for a
    // full disk): fault is the storage's word for it, error its own number
    // (the local disk's Win32 error). By default the transfer's failure as
    // processTransferFailed reports it.
    virtual void processTransferWriteFailed(std::string command, std::string argument,
                                            std::int64_t byteCount, storage::Fault fault, std::uint32_t error);
    // Why a transfer or listing failed, as the counts of failures tell it.
    enum class TransferFailure {
        NOT_FOUND,           // the file did not open (550)
        NO_DATA_CONNECTION,  // 425
        CONNECTION,          // the data connection broke or was reset
        ABORTED,             // the client sent a line (ABOR) meanwhile
        STALLED,             // nothing moved within the data time-out
        QUOTA,               // the account's quota stopped an upload (552)
        DISK_FULL,           // 452
        FILE,                // the local file failed otherwise (451)
        STORE_UNAVAILABLE,   // the quota's room could not be asked of the
                             // site's store (451)
    };
    // Its name in the counts: "not-found", "no-data-connection",
    // "connection", "aborted", "stalled", "quota", "disk-full", "file",
    // "store-unavailable".
    static const char* failureName(TransferFailure cause);
    // Every failed transfer or listing, once, with why and the bytes it
    // left (sent, or for an upload stored), beside the records above.
    virtual void processTransferFailure(std::string command, TransferFailure cause, std::int64_t bytes);
    // A transfer that began (its 150 sent and its data connection secured)
    // has ended, after its last reply: completed (226) or not, the bytes
    // that moved, the milliseconds from its start to its end, and where the
    // storage keeps its file (its location: for the local disk the real
    // path, in UTF-8).
    virtual void processTransferEnded(std::string command, std::string argument, std::string realPath,
                                      std::int64_t byteCount, bool completed, std::uint64_t milliseconds);
    // A transfer starts at the offset a REST gave (after its 150).
    virtual void processRestart(std::string command, std::string argument,
                                std::int64_t offset);
    // A new entry's name refused with 553 before anything was made:
    // problem is the storage's NameProblem or NAME_HOLDS_CONTROL_BYTE.
    virtual void processNameRefused(std::string command, std::string argument, int problem);
    // A command refused by the account's policy (550, 553 for an upload)
    // before anything was done: operation is SessionPolicy's OP_* bit,
    // path where it leads beneath the root.
    virtual void processPolicyRefused(std::string command, std::string argument, int operation,
                                      std::string path);
    // An upload stopped at the account's quota (552): the bytes of it that
    // were kept (0 when refused before its 150), and whether the file
    // quota (not the byte quota) refused it.
    virtual void processQuotaReached(std::string command, std::string argument, std::int64_t keptBytes,
                                     bool filesFull);
    // An upload refused or stopped (451) because its room in the account's
    // quota could not be asked of the site's store: the bytes kept, as
    // processQuotaReached's.
    virtual void processStoreUnavailable(std::string command, std::string argument, std::int64_t keptBytes);
    // A TLS handshake failed: on the control connection after AUTH (command
    // "AUTH"; the session ends) or on a data connection (the transfer's
    // command; 425 follows).
    virtual void processTlsFailed(std::string command, std::string reason);
    // A command refused because TLS is required: 530 for USER and PASS on a
    // clear control connection, 521 for a transfer or listing without PROT P.
    virtual void processTlsRefused(std::string command, int code);
    // A session of the implicit FTPS port has completed its handshake
    // (before the greeting).
    virtual void processImplicitTls();
    // A session of the implicit FTPS port over the connection limit: its
    // connection is closed before any handshake (no 421 could be read
    // without TLS, and a handshake would only cost the server).
    virtual void processClosedOverLimit();
    // The session ends because requestEnd asked it to: on the session's
    // thread, the control connection still open. Here 421.
    virtual void processEndRequested();
    // Behind a balancer (network.proxy): the session's client is known, a
    // trusted proxy's connection having named it in its header (named), or
    // being the proxy's own (a health check's LOCAL header, or no header
    // where none is required). The connection's peer is that client from
    // now on. False ends the session at once, without a reply.
    virtual bool processClientAddress(const std::string& address, int port, bool named);
    // A connection refused for its PROXY protocol header (malformed, from
    // an untrusted peer, missing, cut off) before any byte reached the FTP
    // parser: address and port are the connection's own peer; data: on a
    // passive data connection (which is closed; the accept goes on).
    virtual void processProxyRefused(const std::string& address, int port, ProxyHeader::Fault fault, bool data);
    // processSend, then the sender thread; false when not sent.
    virtual bool sendReply(ResponseFtp* reply);

    // A connected data socket in dataSocket: a new connection to the PORT
    // address, or the one connection of the control peer accepted on the
    // passive listener within the data time-out. A passive one needs a
    // PASV or EPSV since the last data connection. The wait watches the
    // control connection: false at once for a line there (the client's
    // abort, see controlWatch) or its end.
    bool openDataConnection();

    // Reading the session from another thread (the server's session view;
    // the user and the login are the Session's).
    int getTransferType() const;
    int getDataMode() const;
    std::string getDataHost() const;
    int getDataPort() const;
    std::string getRenameFrom() const;
    // The session's files: the root's before the login, the home's after it.
    storage::Storage& getStorage();
    // The storage the session works in from now on (the login's home), its
    // current folder where the storage put it. Session thread only.
    void setStorage(std::unique_ptr<storage::Storage> value);

    // Reads a PORT argument: exactly six decimal numbers 0-255 separated by
    // commas (blanks allowed before each); false otherwise.
    static bool parsePortArgument(const std::string& argument, std::string& host, int& port);
    // A new entry's name that holds a control byte (see newNameProblem),
    // beside the storage's NameProblem values.
    static constexpr int NAME_HOLDS_CONTROL_BYTE = storage::Storage::NAME_TOO_LONG + 1;
    // True for a name holding a control byte (CR, LF, TAB, ESC, ...) or, in
    // UTF-8 (utf8), a C1 control character (U+0080-U+009F, the bytes C2 80
    // to C2 9F): such a name is left out of every listing and never made.
    // In Shift_JIS the bytes 0x80-0x9F lead double-byte characters.
    static bool holdsControlByte(const std::string& name, bool utf8 = false);
    // LIST's argument without its leading option words: the path.
    static std::string listPath(const std::string& argument);
    // NLST's argument: the path is its first word that does not begin with
    // "-"; option is the first word -l or -all (any case) when there is
    // one, else empty (a short listing).
    static void splitNlstArgument(const std::string& argument, std::string& path,
                                  std::string& option);
    // A file time (UTC, file-time ticks as the storage tells it) as MDTM
    // and MLSD show it, YYYYMMDDHHMMSS; empty when it does not convert.
    static std::string formatUtcTime(std::int64_t ticks);

protected:
    // Set by responseConnect when its 421 refuses the session.
    bool greetingRefused = false;
    // Every command the session serves, one row each (ServerFtpThreadCommands.cpp).
    static const std::vector<ServerFtpCommand>& commandTable();
    // The row of an upper-case command word; null for a command not served.
    static const ServerFtpCommand* findCommand(const std::string& word);
    // True when the row's command is served in this session (a TLS command
    // only while TLS is offered).
    bool serves(const ServerFtpCommand& row) const;
    // True when the session's storage can do what the row's command needs
    // of it (its storageNeed).
    bool storageCan(const ServerFtpCommand& row) const;
    // True when the storage the command's path leads to can do it too (a
    // tree of several storages may hold one below a folder that cannot).
    bool storageCanAt(const ServerFtpCommand& row, const std::string& argument) const;
    // True when FEAT names the row's line for the session's storage (its
    // storageNeed and featureNeed).
    bool storageOffers(const ServerFtpCommand& row) const;
    // Why the argument cannot name a new entry (a control byte in it, or
    // the storage's checkNewName); NAME_STORABLE when it can.
    int newNameProblem(const std::string& argument) const;
    // Answers one received command (upper case) through its row: the needs
    // first, then the handler. False when the session ends after it.
    bool dispatch(const std::string& command, const std::string& argument);

    // Sends one reply of the code with the text; answers the code.
    int reply(int code, const std::string& text);

    // Work that belongs between the next final reply's own record and its
    // send: the record of what the reply tells the client (a handler's
    // success, a transfer's end) is in the log before the client can read
    // the reply, and after the reply's record, where it has always stood.
    // A follower lives in its handler's scope, on the session thread, and
    // works once: with the code of the first final reply sent while it
    // lives (one made later, in a handler its own calls, works first, as
    // that handler's record comes first). With atEnd, a follower whose
    // reply never came works as it goes, with code 0.
    class ReplyFollower {
    public:
        ReplyFollower(ServerFtpThread& session, std::function<void(int)> work, bool atEnd = false);
        ~ReplyFollower();
        ReplyFollower(const ReplyFollower&) = delete;
        ReplyFollower& operator=(const ReplyFollower&) = delete;

    private:
        friend class ServerFtpThread;
        ServerFtpThread& session;
        std::function<void(int)> work;
        bool atEnd;
        bool done;
    };
    // The reply-code table's text of the code.
    static std::string standardText(int code);

    // The session's end, on this thread: joins the helper threads still
    // held, then closes the control connection and the data socket. The
    // objects stay (the server's view may still read them); their
    // descriptors are gone.
    void releaseSockets();
    // The data socket's end, on this thread: close, destroy, forget. After
    // a complete transfer the end is in order: TLS's close_notify goes
    // first, its wait bounded and watching the control connection (false
    // when it could not go: the client did not take it, sent a line or
    // left). Anything else ends at once. A passive offer not taken yet (a
    // command refused before its data connection) takes the passive
    // listener with it.
    bool closeDataSocket(bool complete);
    // Replaces dataSocket (the old one closed and destroyed) under dataLock.
    void replaceDataSocket(SocketTcp* next);
    // Keeps a client's active address when it passes the checks of PORT
    // (dotted decimal 0-255, the control peer itself, port 1024-65535):
    // active mode from then on. False leaves the data settings as they were.
    bool useActiveAddress(const std::string& host, int port);
    // The passive listener for PASV and EPSV, of the control connection's
    // family, kept from the last one when that is still fit (see
    // ServerFtpThreadPassive.cpp); port receives its port. False when no
    // port of the range listens.
    bool openPassiveListener(int& port);
    // The four numbers PASV names: the settings' passive address, else the
    // control connection's local address. False when there is none.
    bool passiveAddress(int (&address)[4]) const;
    // The control connection's own address and family, as every PASV and
    // EPSV asks them: read from the connection once, since a connected
    // socket's own address never changes. Null when it has none.
    struct ControlLocal {
        const SocketTcp* socket = nullptr;
        SOCKET connection = INVALID_SOCKET;
        std::string address;
        int family = AF_UNSPEC;
    };
    const ControlLocal* knownControlLocal() const;
    // Closes the passive listener (active mode chosen, the session's end).
    void closePassiveListener();
    // A passive offer no transfer will take: the connections already made
    // to it ended in order (each client reads an empty stream's end), then
    // the listener closed.
    void withdrawPassiveOffer();
    // Takes the control peer's connection on the passive listener within
    // the wait limit into dataSocket; others are refused.
    bool acceptPassiveConnection();
    // Before the greeting (and any TLS): a trusted proxy's header taken and
    // its client made the session's peer. False ends the session.
    bool settleClientAddress();
    // Once the client speaks first (after the greeting, or before the
    // implicit port's handshake): a header no proxy of the settings sent is
    // refused before the FTP parser (or TLS) sees it. False ends the
    // session.
    bool refuseLateHeader();
    // A passive data connection from a trusted proxy: its header taken
    // within the limit (its client then the connection's peer).
    ProxyHeaderReader::Outcome takeDataProxyHeader(SocketTcp& connection, int limit);
    // The time a trusted peer's header may take: its own deadline
    // (ProxyTrust::headerLimit), or the wait given when that is shorter.
    int headerLimit(int wait) const;
    // True when the control connection is IPv6.
    bool isIpv6Session() const;
    // 522's text naming the session's own family.
    std::string unsupportedFamilyText() const;
    // The implicit FTPS port's handshake, within the control time-out;
    // false (recorded through processTlsFailed) ends the session.
    bool startImplicitTls();
    // Before RETR or STOR at a restart offset: the file's size (negative:
    // no such file). 0 when the transfer may start there; else the code of
    // the refusal sent (an offset past the end, or ASCII type), the data
    // socket and any passive offer closed before it.
    int refuseRestart(std::int64_t fileSize);
    // The policy's answer for a command of the table, from the path its
    // argument names as the row's use says; false after the refusal was
    // recorded and sent.
    bool pathPermitted(ServerFtpCommand::PathUse use, const std::string& command, const std::string& argument);
    // A check of the session's files answered: true when it allowed; a
    // refusal recorded (processPolicyRefused), any data connection offered
    // for the command closed, and code sent: false.
    bool passes(const session::SessionFiles::Answer& answer, const std::string& command,
                const std::string& argument, int code);
    // The quota's refusal before anything was made: recorded, 552; or,
    // when its room could not be asked of the site's store, 451.
    void refuseQuota(const std::string& command, const std::string& argument,
                     const session::SessionFiles::Answer& answer);
    // Switches the session's names to UTF-8 or Shift_JIS; a current folder
    // with no Shift_JIS form goes back to the root for a Shift_JIS session.
    void useUtf8Names(bool on);
    // A client path as the storage takes it (UTF-8): the path itself in a
    // UTF-8 session or when it is ASCII, else converted into holder; empty
    // (a path that names nothing) when it has no UTF-8 form.
    const std::string& storagePath(const std::string& path, std::string& holder) const;
    // A path or name the storage gave (UTF-8) as this session speaks it,
    // into out; false when a Shift_JIS session has no form for it.
    bool sessionText(const std::string& storageText, std::string& out) const;
    // Appends a name the storage listed as the client is sent it: in a
    // UTF-8 session a byte of no well-formed character escaped, in a
    // Shift_JIS one its Shift_JIS form. False (text left as it was) when it
    // has none: the entry is left out.
    bool appendWireName(std::string& text, const std::string& storageName) const;
    // The bound for waits on the client: the data time-out, else the
    // control time-out; negative means none.
    int clientWaitLimit() const;

    // A transfer's watch loop and its end (RETR, STOR, APPE): 226 for a
    // complete transfer, else the failure's code, 426 (or 451, 452: see
    // replyTransferFailed), also when a 226 followed it.
    int runTransfer(const std::string& command, const std::string& argument, FtpDataThread& dataThread);
    // STOR and APPE.
    int receiveFile(const std::string& command, const std::string& argument, bool append);
    // The event of an act on a client's path (ServerFtpThreadEvents.cpp):
    // its place beneath the root and where the storage keeps it (a Linux
    // path) in UTF-8, the client's own text for the records; target for a
    // rename's new name.
    session::Event fileEvent(session::EventKind kind, const std::string& request, const std::string& argument,
                             const std::string& target = {});
    // The same for a transfer's end, without where the storage keeps the
    // path (diskPath empty): its caller names the file the transfer used,
    // which a path need not (STOU's unique name), and a transfer pays for
    // no second look-up.
    session::Event transferEvent(session::EventKind kind, const std::string& request, const std::string& argument);
    // An upload's pre-hooks (Events' gate) asked before anything moves;
    // false after their refusal's event and 550.
    bool uploadAllowed(const std::string& command, const std::string& argument);
    // The record and reply of a transfer that did not complete, chosen by
    // what ended its transfer: 452 or 451 for an upload whose file
    // refused a write, 426 for anything else. Answers the code.
    int replyTransferFailed(const std::string& command, const std::string& argument,
                            FtpDataThread& dataThread, TransferFailure cause);
    // The current folder as the client reads it (PWD, MKD's reply).
    std::string currentFolderShown() const;
    // Sends the text on the data connection, watching the control
    // connection, giving up when nothing moves within the wait limit: the
    // bytes sent (all of them, or fewer after a failure, a line or the
    // control connection's end).
    std::int64_t sendAll(SocketTcp& data, const std::string& text);
    // A transfer or listing whose data connection did not come: recorded as
    // a failed transfer, the data socket closed, 425; or, when the wait gave
    // way to a line on the control connection (the client's abort), 426 and
    // then 226 for that line.
    int replyNoDataConnection(const std::string& command, const std::string& argument);
    // A transfer cut by a line on the control connection: the line is the
    // client's abort, answered 226 after the transfer's own reply.
    void replyAbortLine();
    // FEAT's line of MLST: every fact served, the chosen ones marked "*".
    std::string describeMlstFacts() const;
    // OPTS UTF8's setting, ON or OFF (any case): 200, else 501.
    int chooseUtf8(const std::string& setting);
    // A listing sent as make puts its lines on the stream, part by part
    // (listingPart): 150 naming shown (and the length, when the listing
    // was made whole within its first part), the bytes on the data
    // connection (under TLS after PROT P), its end, 226 (426 when the send
    // failed or a line on the control connection cut it). command and
    // argument are the client's, for the records.
    int sendListing(const std::string& command, const std::string& argument, const std::string& shown,
                    const std::function<void(ListingStream&)>& make);
    // Under PROT P, TLS on the connected data socket (after the 150),
    // watching the control connection meanwhile; on a failure the data
    // socket is closed and 425 answered, or, when a line came on the control
    // connection, 426 and 226 for that line (the client's abort): false.
    bool secureDataConnection(const std::string& command);
    // The lines of the long listing of a directory (or of the file a path
    // names), as LIST sends them, CR LF after each; false when nothing can
    // be listed there.
    bool longListing(const std::string& path, ListingStream& listing);
    // The entries a path lists, facts as asked (Storage::list); null when
    // nothing can be listed there.
    std::unique_ptr<storage::Listing> listEntries(const std::string& path, storage::Storage::Facts facts);
    // The long listing's lines of the entries a listing holds.
    void longLines(storage::Listing& entries, ListingStream& listing);

    RequestReceiverFtp requestReceiver;
    ResponseSenderFtp responseSender;
    // Every wait of a command goes through it (see "Waits" above).
    ControlWatch controlWatch;
    SocketTcp* dataSocket;
    // The listener of PASV and EPSV, kept between data connections (see
    // openPassiveListener); replaced and closed under dataLock like
    // dataSocket.
    SocketTcp* passiveListener;
    // What the passive listener was opened for: reuse asks the same.
    int passiveFamily;
    int passiveRangeFirst;
    int passiveRangeLast;
    // The kept listener's port, known since it was bound.
    int passivePort;
    // See knownControlLocal; the session's thread alone uses it.
    mutable ControlLocal controlLocal;
    DataChoice dataChoice;
    int transferType;
    orva3::type::Password password;
    std::string renameFrom;
    int dataTimeout;
    Restart restart;
    ListingChoice listingChoice;
    std::size_t listingPart = LISTING_PART;
    // Names on the wire in UTF-8 (for readers on other threads too).
    std::atomic<bool> utf8Names;
    // USER named nobody the accounts could hold (no Shift_JIS form): no
    // PASS logs it in.
    bool userWithoutSystemForm;

    // Guards dataSocket and passiveListener against closeSockets from
    // another thread.
    mutable CRITICAL_SECTION dataLock;
    // closeSockets has run: no new data connection is made.
    std::atomic<bool> socketsClosed;
    // releaseSockets has run: the control connection is closed, so
    // requestEnd must not shut it down any more (dataLock).
    bool sessionReleased;

    // A handler's reply ended the session (a 421 of its own): no command
    // after it is served.
    bool endsAfterReply = false;
    // TLS: its rules set before the thread runs, its state the thread's.
    SessionTls tls;

private:
    // The followers alive, the latest last (see ReplyFollower).
    std::vector<ReplyFollower*> replyFollowers;
    // Runs the followers not yet done with the final reply's code.
    void followReply(int code);
    // The connection's first bytes have been looked at for a PROXY header.
    bool firstBytesSeen = false;
    // An event of the path the storage takes (storagePath's), placed
    // beneath the root: what fileEvent and transferEvent share.
    session::Event placedEvent(session::EventKind kind, const std::string& request, const std::string& argument,
                               const std::string& path);
};

}  // namespace orva3::net
