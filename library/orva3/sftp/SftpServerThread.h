#pragma once
// The SFTP engine: one client's SSH connection (SshConnection) and its
// SFTP session, version 3, served on the session's own thread. Every
// request is read off the channel by SftpRequestReader (whatever its type:
// one nobody serves is answered, never the session's end), then looked up
// in the request table (SftpRequest.h), and what its path is used for is
// asked of the account's policy where the path leads beneath the session's
// storage, before its handler runs; the storage (Storage.h) does every
// file operation, confined beneath the home.
//
// The server's own rules come in through the virtual operations, as the
// FTP session's do: who may connect and log in, what is recorded, what a
// failure rule answers. The engine alone serves nobody: its login refuses
// everyone.
//
// Transfers: a file opened for reading or writing is one transfer, from its
// OPEN to its CLOSE (or to the session's end, which counts it as failed),
// paced by the speed limits and held to the quota as it writes.
//
// Threads: everything runs on the session's own thread, except what the
// views of live sessions read and do through its Session: endWithReason
// rings the wake socket and the session ends at its next step (within its
// current request); disconnect shuts the connection down.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "orva3/net/ProxyHeader.h"
#include "orva3/net/SessionNetwork.h"
#include "orva3/net/SocketServerThread.h"
#include "orva3/session/SessionEngine.h"
#include "orva3/session/SessionFiles.h"
#include "orva3/session/UploadLoop.h"
#include "orva3/sftp/SftpHandles.h"
#include "orva3/sftp/SftpInput.h"
#include "orva3/sftp/SftpRequest.h"
#include "orva3/sftp/SftpStatus.h"
#include "orva3/sftp/SftpWire.h"
#include "orva3/sftp/SshConnection.h"
#include "orva3/sftp/SshListener.h"
#include "orva3/storage/Storage.h"

struct sftp_session_struct;
struct sftp_attributes_struct;

namespace orva3::sftp {

class SftpServerThread : public session::SessionEngine, protected SshAuthority {
public:
    // The listener's name, as /metrics and the views name it.
    static const char* const LISTENER;  // "sftp"

    // Takes over the connection; listener: the host keys and ciphers.
    SftpServerThread(net::SocketTcp* connection, std::shared_ptr<const SshListener> listener);
    // The session's thread has ended.
    ~SftpServerThread() override;

    int run() override;
    // The engine reads and writes through libssh: no FTP receiver or sender.
    net::RequestReceiver* getRequestReceiver() override { return nullptr; }
    net::ResponseSender* getResponseSender() override { return nullptr; }
    std::string listenerName() const override;

    // How long a wait for the client may last (the login, an idle session)
    // is the session's time-out (SocketServerThread::setTimeout). A
    // transfer (SessionEngine::Transfer) is an open file's, from its OPEN to
    // its CLOSE, or to the session's end.

protected:
    // --- what the server decides -------------------------------------
    // Before the key exchange (the client's address known): false ends
    // the connection at once (a failure rule, a limit, a drain).
    virtual bool processConnect();
    // Behind a balancer: the client its PROXY header names (see
    // ServerFtpThread); false ends the connection.
    virtual bool processClientAddress(const std::string& address, int port, bool named);
    virtual void processProxyRefused(const std::string& address, int port, net::ProxyHeader::Fault fault);
    // The key exchange done (with the client's version and the cipher), or
    // failed.
    virtual void processKeyExchange(bool done, const std::string& clientVersion, const std::string& cipher);
    // The login (SshAuthority). The engine's own refuse everyone; an
    // accepted login calls beginSession with the storage and policy.
    Answer password(const std::string& user, const std::string& password) override;
    bool wouldTakeKey(const std::string& user, const SshKeys::Facts& key) override;
    void keyRefused(const std::string& user, const SshKeys::Facts& key) override;
    Answer key(const std::string& user, const SshKeys::Facts& key) override;
    Answer code(const std::string& user, const std::string& code) override;
    // Too many failed authentications ended the connection.
    virtual void processAuthenticationRefused(const std::string& user);
    // A shell, a command or another subsystem refused (told SFTP_ONLY).
    virtual void processChannelRefused(const std::string& request);

    // What a failure rule (or the server's state) does with a request:
    // serve it, refuse it (the text the client reads, PERMISSION_DENIED),
    // or end the session without an answer.
    struct Verdict {
        enum Kind { SERVE, REFUSE, END } kind = SERVE;
        std::string text;
    };
    // A request taken (recorded rows only): its name, its path and a
    // second path (a rename's target), what it opens ("read", "write"
    // for OPEN; "" else); handlesOpen: transfers and listings open now.
    virtual Verdict processRequest(const SftpRequest& request, const std::string& path, const std::string& target,
                                   bool writes, std::size_t handlesOpen);
    // Its answer (recorded rows only).
    virtual void processStatus(const SftpRequest& request, const SftpStatus& status);
    // The policy refused the operation at the place (below the home).
    virtual void processPolicyRefused(const SftpRequest& request, const std::string& path, int operation,
                                      const std::string& place);
    // A write stopped at the quota (once a handle), or a new file refused
    // because the file quota is full.
    virtual void processQuotaReached(const SftpRequest& request, const std::string& path, std::int64_t keptBytes,
                                     bool filesFull);
    // A write stopped (once a handle), or a file refused, because its room
    // in the quota could not be asked of the site's store.
    virtual void processStoreUnavailable(const SftpRequest& request, const std::string& path,
                                         std::int64_t keptBytes);
    // A new entry's name refused (Storage::NameProblem, or -1: a control
    // character).
    virtual void processNameRefused(const SftpRequest& request, const std::string& path, int problem);
    // A change done: a folder made or removed, a file removed, an entry
    // renamed (target: where to).
    virtual void processChanged(const SftpRequest& request, const std::string& path, const std::string& target);
    // An OPEN that writes, the policy's answer given (operation:
    // SessionPolicy's upload, overwrite or append): false refuses it
    // (PERMISSION_DENIED; the refusal recorded by the override) before
    // anything is reserved or written.
    virtual bool processUploadAsked(const SftpRequest& request, const std::string& path, int operation);
    virtual void processTransferEnded(const Transfer& transfer);
    // The session ends because endWithReason asked (endReason()): the
    // text the client is told as it is disconnected (UTF-8).
    virtual std::string processEndRequested();
    // The client said nothing for the session's time-out.
    virtual void processTimedOut();
    // The session ends (its last step on its thread).
    virtual void processEnded();

    // --- what the server gives ----------------------------------------
    // A login accepted: the files it reaches and what it may do there;
    // owner: the name listings show as every entry's owner (UTF-8).
    void beginSession(std::unique_ptr<storage::Storage> storage, session::SessionPolicy policy, std::string owner);
    // A login whose password or key was right but whose files cannot be
    // reached now (an object store that does not answer): the client is let
    // in and every request is answered SSH_FX_FAILURE with the reason
    // (UTF-8), which OpenSSH's sftp and paramiko print, where a refused
    // authentication would read as a wrong password. Nothing is served.
    void beginAway(std::string reason);
    const SshConnection* getConnection() const { return connection_.get(); }

private:
    friend struct SftpRequest;

    // The steps of run.
    bool settleClientAddress();
    bool openConnection();
    void serve();
    bool dispatch(sftp_client_message message);
    // A request whose fields do not read as its type's: SSH_FX_BAD_MESSAGE,
    // and the session goes on.
    bool answerMalformed(sftp_client_message message);
    void endTransfers();

    // The answers (SftpServerThreadReplies.cpp): the only way an answer
    // leaves. Each records the request's status (recorded rows) and writes
    // the request's held records before the client can read it.
    void reply(sftp_client_message message, const SftpStatus& status);
    // A new handle kept among the open ones and its wire form answered;
    // false (answered as a failure) when too many are open.
    bool replyHandle(sftp_client_message message, std::unique_ptr<SftpHandle> handle);
    void replyAttributes(sftp_client_message message, const storage::Entry& entry);
    // REALPATH's one name.
    void replyName(sftp_client_message message, const std::string& name);
    // framed: SftpWire::DATA_HEAD bytes of room, then the count bytes.
    void replyData(sftp_client_message message, char* framed, int count);
    // The names added to the message since the last.
    void replyNames(sftp_client_message message);
    // An extended request's own answer (statvfs's, limits', ...), begun
    // by extendedReply.
    void replyExtended(SftpPacket& answer);
    SftpPacket extendedReply(sftp_client_message message) const;
    // What every answer does first.
    void settle(const SftpStatus& status);

    // The storage can do what the request's row needs of it, there: the
    // storage its path (a handle's file) leads to, and a rename's target's
    // too (a tree of several storages may hold one that cannot).
    bool storageServes(const SftpRequest& request, sftp_client_message message) const;
    // The policy asked of a request's path as its row says: false after the
    // refusal was answered and recorded.
    bool permitted(const SftpRequest& request, sftp_client_message message);
    // The answer of a check: true when it allows; else the refusal answered
    // and recorded.
    bool passes(const SftpRequest& request, sftp_client_message message, const std::string& path,
                const session::SessionFiles::Answer& answer);
    // An OPEN that writes without emptying a file that is there writes into
    // it: the policy's append (see SessionFiles::uploadOperation).
    static bool writesInto(std::uint32_t flags);

    // A new entry's name the storage can hold and no control character in
    // it; false after the refusal was answered and recorded.
    bool storableName(sftp_client_message message, const std::string& path);
    // The quota's room for a write that grows a handle's file by length
    // bytes, taken through the upload's loop; false after the refusal was
    // answered and recorded.
    bool quotaRoom(sftp_client_message message, SftpHandle& handle, session::UploadLoop& loop, std::int64_t length);
    // A request the quota's room refused (the quota full, or the site's
    // store not answering): recorded and answered.
    void answerShort(sftp_client_message message, const std::string& path, const session::SessionFiles::Answer& answer);
    // A folder made, a file or folder removed or an entry moved: the answer
    // mapped onto the status, the change recorded.
    void answerChange(sftp_client_message message, const std::string& path, const std::string& target,
                      const session::SessionFiles::Answer& answer);
    // An opened file's handle answered, its transfer begun.
    void openTransfer(sftp_client_message message, std::unique_ptr<SftpHandle> handle);
    // Bytes written through a handle at the offset (the end, for one that
    // appends), held to what its open was granted, the quota's room and
    // the pace; false after the refusal or failure was answered.
    bool writeBlock(sftp_client_message message, SftpHandle& handle, std::int64_t offset, const char* bytes,
                    std::int64_t length);
    // The pace of a handle's transfer: waits (the wake heard) until it may
    // move.
    bool awaitPace(SftpHandle& handle);
    void endTransfer(SftpHandle& handle, bool completed);

    // Where the session made a file or folder (an upload of a new file, a
    // MKDIR): its own, whose times and modes it may set where it may only
    // add (a drop box). The latest few are kept.
    void noteMade(const std::string& place);
    bool madeHere(const std::string& place) const;
    // The handle a message names (its handle field); null for none.
    SftpHandle* handleOf(sftp_client_message message) const;

    // Entries as SFTP's attributes and a listing's long name.
    void fillAttributes(const storage::Entry& entry, sftp_attributes_struct& attributes) const;
    std::string longName(const storage::Entry& entry) const;

public:
    // The handlers, one a request type (SftpRequests.cpp names them).
    void handleOpen(sftp_client_message message);
    void handleClose(sftp_client_message message);
    void handleRead(sftp_client_message message);
    void handleWrite(sftp_client_message message);
    void handleStat(sftp_client_message message);
    void handleFstat(sftp_client_message message);
    void handleSetstat(sftp_client_message message);
    void handleFsetstat(sftp_client_message message);
    void handleOpendir(sftp_client_message message);
    void handleReaddir(sftp_client_message message);
    void handleRemove(sftp_client_message message);
    void handleMkdir(sftp_client_message message);
    void handleRmdir(sftp_client_message message);
    void handleRealpath(sftp_client_message message);
    void handleRename(sftp_client_message message);
    void handleReadlink(sftp_client_message message);
    // SYMLINK and hardlink@openssh.com: no link is made.
    void handleLink(sftp_client_message message);
    void handlePosixRename(sftp_client_message message);
    void handleStatvfs(sftp_client_message message);
    void handleUnsupported(sftp_client_message message);
    // OpenSSH's extensions (SftpServerThreadExtensions.cpp).
    void handleLimits(sftp_client_message message);
    void handleFstatvfs(sftp_client_message message);
    void handleFsync(sftp_client_message message);
    void handleExpandPath(sftp_client_message message);
    void handleHomeDirectory(sftp_client_message message);
    void handleLsetstat(sftp_client_message message);
    void handleCopyData(sftp_client_message message);
    void handleUsersGroups(sftp_client_message message);

    // The most a READ answers and a WRITE may carry, as limits@openssh.com
    // tells them: what fits a packet of OpenSSH's largest with room for its
    // head.
    static constexpr std::uint32_t MOST_READ = 255 * 1024;
    static constexpr std::uint32_t MOST_WRITE = 255 * 1024;

private:
    // The attributes of a SETSTAT or FSETSTAT (handle: the handle's, else
    // null) applied to the path.
    void setStatus(sftp_client_message message, const std::string& path, SftpHandle* handle);
    // A size set through an open handle that writes (its quota hold and
    // the end an append-only one keeps), or by the path.
    bool setSize(sftp_client_message message, const std::string& path, SftpHandle* handle, std::uint64_t size);
    void renameEntry(sftp_client_message message, bool over);
    // statvfs's answer for a path the session reaches.
    void answerSpace(sftp_client_message message, const std::string& path);
    // A path's text where it leads below the home, "." and ".." taken away
    // and never above the home (REALPATH's and expand-path's answer).
    void answerPlace(sftp_client_message message, const std::string& path);

    std::shared_ptr<const SshListener> listener_;
    std::unique_ptr<SshConnection> connection_;
    sftp_session_struct* sftp_ = nullptr;
    // The channel's bytes as requests read them (serve makes it).
    std::unique_ptr<SftpInput> input_;
    // beginAway's reason; empty for a session that serves.
    std::string awayReason_;
    std::string owner_;
    SftpHandles handles_;
    // The request being served (its row), for the handlers' answers.
    const SftpRequest* current_ = nullptr;
    // The folder the session started in (its login folder): "~" in a
    // client's path.
    std::string startFolder_;
    std::deque<std::string> madePlaces_;

    // The client ended its channel (its EOF): the session ends as it asked.
    bool clientEnded_ = false;
    // The connection's descriptor as libssh holds it (a copy of the
    // socket's, so that each closes its own).
    int sshDescriptor_ = -1;
};

}  // namespace orva3::sftp
