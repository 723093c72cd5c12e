#pragma once
// The numbered records of a session's events: a subscriber each session
// owns (Session::addOwnSubscriber), since its records are the session's own
// - every value shown through the session's mask, counted against its
// account's bound - and written through it (RecordWriter). The bytes are
// those the command handlers wrote before there were events:
//
//   upload, download (a transfer that began): 2000100; a complete FTP one
//       also 2000013 (STOR), 2000017 (APPE) or 2000014 (RETR)
//   delete 2000012, mkdir 2000011, rmdir 2000015, rename 2000016
//   login 2000005; login-failed for a wrong name or password 3000002
//   refused by a pre-hook 3000653
//
// The other refusals and login failures (the policy's 3000061, the
// quota's 3000062, an account's conditions 3000063-3000066, a missing home
// 3000100) are written where they are decided, with what only that place
// knows (the operation, the quota, the expiry date).
#include <string>

#include "orva3/session/Events.h"
#include "orva3/type/PairList.h"

// What the records need of the session that owns them.
class RecordWriter {
public:
    virtual ~RecordWriter() = default;
    // One record, written as the session writes its own.
    virtual void record(int code, const orva3::type::PairList& values, const char* method, int line) = 0;
    // The client's text (an event's named, namedTarget) as records show it.
    virtual std::string shownText(const std::string& text) const = 0;
    // The user as the session's records name it.
    virtual std::string recordUser() const = 0;
};

class EventRecords : public orva3::session::EventSubscriber {
public:
    // The reason an event of a plain refused login carries (a wrong
    // name or password, a disabled or locked account).
    static const char* const LOGIN_REFUSED;

    explicit EventRecords(RecordWriter& writer);
    void take(const orva3::session::Event& event) override;

private:
    void transferEnded(const orva3::session::Event& event);
    void userPath(int code, const orva3::session::Event& event, const char* method, int line);
    RecordWriter& writer_;
};
