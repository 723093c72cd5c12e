#pragma once
// The numbered records of a session's events: a subscriber each session
// owns (Session::addOwnSubscriber), since its records are the session's own
// - every value shown through the session's mask, counted against its
// account's bound - and written through it (RecordWriter). The bytes are
// those the command handlers wrote before there were events:
//
//   upload, download (a transfer that began): 2000100; a complete one also
//       2000013 (STOR), 2000017 (APPE) or 2000014 (RETR)
//   delete 2000012, mkdir 2000011, rmdir 2000015, rename 2000016
//   login 2000005; login-failed for a wrong name or password 3000002
//   refused by a pre-hook 3000653
//
// The other refusals and login failures (the policy's 3000061, the
// quota's 3000062, an account's conditions 3000063-3000066, its protocols
// 3000780, a missing home 3000100) are written where they are decided, with what only that place
// knows (the operation, the quota, the expiry date).
//
// Each record is written from a place (RecordPlace) of the writer's source,
// its values seen where they are: a transfer's records neither search the
// catalogue nor build a list of pairs.
#include <string>
#include <string_view>

#include "orva3/log/RecordPlace.h"
#include "orva3/log/RecordValue.h"
#include "orva3/session/Events.h"
#include "orva3/type/PairList.h"

// What the records need of the session that owns them.
class RecordWriter {
public:
    virtual ~RecordWriter() = default;
    // One record, written as the session writes its own.
    virtual void record(int code, const orva3::type::PairList& values, const char* method, int line) = 0;
    // The same for a place whose file is the session's source (the one its
    // EventRecords was given), from values seen where they are. By default
    // through record, the place's code, method and line with the values.
    virtual void recordAt(const orva3::log::RecordPlace& place, orva3::log::RecordValues values);
    // The client's text (an event's named, namedTarget) as records show it.
    virtual std::string shownText(const std::string& text) const = 0;
    // The same, the text itself where nothing in it changes, else its
    // shown form kept in holder. By default shownText into holder.
    virtual std::string_view shownView(const std::string& text, std::string& holder) const;
    // The user as the session's records name it.
    virtual std::string recordUser() const = 0;
};

class EventRecords : public orva3::session::EventSubscriber {
public:
    // The reason an event of a plain refused login carries (a wrong
    // name or password, a disabled or locked account).
    static const char* const LOGIN_REFUSED;

    // source: the file name the writer's records show (its SOURCE_NAME).
    EventRecords(RecordWriter& writer, const char* source);
    void take(const orva3::session::Event& event) override;

private:
    struct Places;
    void transferEnded(const orva3::session::Event& event);
    void userPath(const orva3::log::RecordPlace& place, const orva3::session::Event& event);
    // The places of the source, found at the first record: a session that
    // writes none pays nothing.
    const Places& places();
    RecordWriter& writer_;
    const char* const source_;
    const Places* places_ = nullptr;
};
