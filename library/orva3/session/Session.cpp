/*
 * Keeps what is known of one live session and stamps it on the events the session emits. The
 * session's own thread writes through the note methods, while other threads read copies made under
 * lock_, or atomics that need no lock. An event gets the session's details first, then goes to the
 * session's own subscribers and last to the process-wide ones. Calls to subscribers, the gate and
 * the protocol's requestEnd are made with lock_ released.
 */
#include "orva3/session/Session.h"

#include <utility>

#include <win32/codepage.h>
#include <win32/time.h>

#include "orva3/UtilityDateTime.h"

namespace orva3::session {

namespace {

// The records' Shift_JIS as events carry it; a text with no UTF-8 form
// (never one the session took in) as "?".
std::string utf8Of(const std::string& text)
{
    std::string out;
    return win32::cp932::toUtf8(text, out) ? out : std::string("?");
}

}  // namespace

namespace {

// Atomic because sessions may be made on several threads. The increment comes before the value is
// used, so ids start at 1 and 0 stays free for an event without a session.
std::atomic<long long> sessionsMade{0};

}  // namespace

Session::Session(std::string protocol) : protocol_(std::move(protocol)), id_(++sessionsMade)
{
    connectTime_.clear();
    // Its start: idle from here until its first request.
    noteActive();
}

Session::~Session() = default;

// A reference is fine without the lock here: protocol_ is const and set by the constructor. The
// other texts can change, so their getters return copies.
const std::string& Session::getProtocol() const
{
    return protocol_;
}

std::string Session::getUser() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return user_;
}

bool Session::isLoggedIn() const
{
    return loggedIn;
}

std::string Session::getIpAddress() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return address_;
}

int Session::getPort() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return port_;
}

type::DateTime Session::getConnectTime() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return connectTime_;
}

Session::Activity Session::getActivity() const
{
    Activity activity;
    // One lock covers all the fields, so the account and home shown belong to the same login.
    std::lock_guard<std::mutex> guard(lock_);
    activity.account = account_.name;
    activity.home = account_.location.shown;
    activity.location = account_.location;
    activity.command = command_;
    activity.tls = tls_;
    if (transferStart_ != 0) {
        activity.transferring = true;
        activity.transferBytes = transferBytes_;
        activity.transferMilliseconds = static_cast<std::int64_t>(GetTickCount64() - transferStart_);
    }
    return activity;
}

bool Session::isServingCommand() const
{
    return serving_;
}

unsigned long long Session::idleMilliseconds() const
{
    if (serving_.load()) return 0;
    const unsigned long long now = GetTickCount64();
    const unsigned long long since = lastActive_.load();
    // The session's thread may stamp lastActive_ after now was read. With now 1000 and since 1016
    // the unsigned difference would wrap to a huge idle time, so the answer is 0.
    return now > since ? now - since : 0;
}

bool Session::endWithReason(const std::string& reason)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The first reason given is the one told.
        if (endReason_.empty()) endReason_ = reason;
    }
    // Called after the lock is released, because endReason takes the same mutex, which cannot be
    // locked twice by one thread. The reason is stored first, so it is there when the ending
    // begins.
    return requestEnd();
}

std::string Session::endReason() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return endReason_;
}

void Session::setPeer(const std::string& address, int port)
{
    std::lock_guard<std::mutex> guard(lock_);
    address_ = address;
    port_ = port;
    // Rises on each call, even when the address and port are the same as before.
    ++peerChanges_;
}

void Session::setUser(const std::string& user)
{
    std::lock_guard<std::mutex> guard(lock_);
    user_ = user;
    ++userChanges_;
}

void Session::noteConnected()
{
    const type::DateTime now = UtilityDateTime::now();
    std::lock_guard<std::mutex> guard(lock_);
    connectTime_ = now;
    // Set after connectTime_ and under the lock, so a thread that sees hasConnected true also gets
    // the time from getConnectTime.
    connected_ = true;
}

ResolvedAccount Session::getResolvedAccount() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return account_;
}

void Session::noteLogin(const ResolvedAccount& account)
{
    std::lock_guard<std::mutex> guard(lock_);
    account_ = account;
}

void Session::noteCommand(const std::string& command)
{
    std::lock_guard<std::mutex> guard(lock_);
    command_ = command;
}

void Session::noteServing(bool serving)
{
    serving_ = serving;
    noteActive();
}

void Session::noteActive()
{
    lastActive_ = GetTickCount64();
}

void Session::noteTransfer(std::int64_t bytes)
{
    std::lock_guard<std::mutex> guard(lock_);
    // Only the first report sets the start. bytes is the total so far, not an increment: reports
    // of 4096 and then 8192 leave 8192.
    if (transferStart_ == 0) transferStart_ = GetTickCount64();
    transferBytes_ = bytes;
}

void Session::noteTransferEnded()
{
    std::lock_guard<std::mutex> guard(lock_);
    // A start of 0 is what marks no transfer as running, so the next noteTransfer begins a new
    // one.
    transferStart_ = 0;
    transferBytes_ = 0;
}

void Session::noteTls()
{
    std::lock_guard<std::mutex> guard(lock_);
    tls_ = true;
}

void Session::fillEvent(Event& event) const
{
    event.protocol = protocol_;
    // Asked before the lock is taken: listenerName is the derived class's code, and would deadlock
    // if it used a getter that locks.
    event.listener = listenerName();
    event.session = getSessionId();
    std::lock_guard<std::mutex> guard(lock_);
    if (event.account.empty() && !account_.name.empty()) event.account = utf8Of(account_.name);
    if (event.user.empty() && !user_.empty()) event.user = utf8Of(user_);
    // Account, user and address are filled only where the caller left them empty. Address and port
    // go together, so an address already given keeps its own port.
    if (event.address.empty()) {
        event.address = address_;
        event.port = port_;
    }
}

void Session::emitEvent(Event& event)
{
    fillEvent(event);
    // fillEvent has released the lock by now, so a subscriber may use the session's getters.
    for (EventSubscriber* subscriber : ownSubscribers_) subscriber->take(event);
    Events::emit(event);
}

bool Session::allowsEvent(Event& event, std::string& reason)
{
    // The session's own subscribers are not told here, since this only asks about an act that has
    // not happened yet.
    fillEvent(event);
    return Events::allows(event, reason);
}

void Session::addOwnSubscriber(EventSubscriber* subscriber)
{
    ownSubscribers_.push_back(subscriber);
}

}  // namespace orva3::session
