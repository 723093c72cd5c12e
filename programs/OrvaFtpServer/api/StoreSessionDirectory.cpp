/*
 * Joins this server's running sessions with the registry rows of the other nodes, and ends
 * sessions in either place. When StoreFollower gives no node name, both methods hand the whole
 * call to the local directory. Otherwise each takes the local snapshot first and then reads the
 * registry through othersOf, which turns a StoreError into a shortfall, so the local part still
 * goes ahead. Ending then finds the nodes that hold a match, ends the sessions here directly and
 * leaves one request for each other node in the store.
 */
#include <cstdlib>
#include <memory>
#include <set>

#include "../services/ProgramGlobals.h"
#include "../services/StoreFollower.h"
#include "../records/DataLock.h"
#include "../records/RecordField.h"
#include "../store/StoreAccess.h"
#include "../store/StoreSessions.h"
#include "../store/StoreTransferText.h"
#include "SessionDirectory.h"
#include "orva3/log/Logger.h"
#include "orva3/type/PairList.h"

namespace {

const char* const SOURCE_NAME = "StoreSessionDirectory";
constexpr int MESSAGE_ASKED = 2000092;
constexpr int UNREACHABLE = 503;
constexpr int AMBIGUOUS = 409;

// A row of the registry as the API shows a session; what the registry does
// not hold (command, TLS) stays empty. The transfer is its bytes
// and milliseconds so far (StoreTransferText).
DataSession fromRegistry(const LiveSession& live)
{
    DataSession session;
    session.setNode(live.node);
    session.setThreadId(live.id);
    session.setUserName(live.account);
    // The last colon parts off the port, so "a:b:21" gives the address "a:b" and port 21. With no
    // colon, npos makes substr take the whole text and no port is set.
    const std::string::size_type colon = live.address.rfind(':');
    session.setIpAddress(live.address.substr(0, colon));
    if (colon != std::string::npos) session.setPort(std::atoi(live.address.c_str() + colon + 1));
    session.setConnectTime(RecordFields::toDateTime(live.since));
    session.setListener(live.listener);
    long long bytes = 0;
    long long milliseconds = 0;
    if (StoreTransferText::read(live.transfer, bytes, milliseconds)) session.setTransfer(bytes, milliseconds);
    return session;
}

// The account a registry row shows: an anonymous session's typed address
// after '|' is not part of it.
std::string accountOf(const DataSession& session)
{
    const std::string user = session.getUserName();
    return user.substr(0, user.find('|'));
}

// Used for local and registry sessions alike, so both follow one rule. The comparison is exact: an
// id is compared as decimal text, and "042" does not match session 42.
bool matches(const DataSession& session, SessionDirectory::Match match, const std::string& value)
{
    switch (match) {
    case SessionDirectory::Match::ID:
        return std::to_string(session.getThreadId()) == value;
    case SessionDirectory::Match::ACCOUNT:
        return accountOf(session) == value;
    case SessionDirectory::Match::ADDRESS:
        return session.getIpAddress() == value;
    }
    return false;
}

StoreSessions::EndRequest::Match requestMatch(SessionDirectory::Match match)
{
    return match == SessionDirectory::Match::ID        ? StoreSessions::EndRequest::Match::ID
           : match == SessionDirectory::Match::ACCOUNT ? StoreSessions::EndRequest::Match::ACCOUNT
                                                       : StoreSessions::EndRequest::Match::ADDRESS;
}

void addTo(DataSessionList& list, DataSession session)
{
    int id = 0;
    list.add(session, id);
}

void recordAsked(const StoreSessions::EndRequest& request)
{
    if (!orva3::log::Logger::isEnabled(MESSAGE_ASKED)) return;
    // The names are picked by the number of the request's match, so their order must follow
    // EndRequest::Match; a value added there needs a name here.
    static const char* const MATCH_NAMES[] = {"id", "account", "address"};
    orva3::type::PairList values;
    values.add("NODE", request.node);
    values.add("TARGET", std::string(MATCH_NAMES[static_cast<int>(request.match)]) + " " + request.value);
    values.add("REASON", request.reason);
    orva3::log::Logger::output(MESSAGE_ASKED, values, SOURCE_NAME, "end", __LINE__);
}

// Returns a copy made under the data lock, so that connecting to the store, which can be slow,
// does not hold the lock.
DataStoreSettings storeSettings()
{
    DataLock::Guard guard(DataLock::get());
    return dataStoreSettings;
}

// The other servers' sessions from the registry; a shortfall when the
// store cannot be reached.
SessionDirectory::Shortfall othersOf(const std::string& self, std::vector<DataSession>& others)
{
    const std::string refusal = StoreFollower::editRefusal();
    if (!refusal.empty()) return {UNREACHABLE, "only this server's sessions: " + refusal};
    try {
        std::unique_ptr<StoreConnection> connection = StoreAccess::connect(storeSettings());
        // Rows under this server's own node are passed over, since the caller already has those
        // sessions from the local directory and would show them twice.
        for (const LiveSession& live : StoreSessions::list(*connection))
            if (live.node != self) others.push_back(fromRegistry(live));
    } catch (const StoreError& error) {
        return {UNREACHABLE, std::string("only this server's sessions: ") + error.what()};
    }
    return {};
}

// Asks each node to end its sessions that match; a shortfall when the
// store did not take the requests. An id's request names when its session
// began, so that a node that carries it out later ends no other.
SessionDirectory::Shortfall askNodes(const std::set<std::string>& nodes, SessionDirectory::Match match,
                                     const std::string& value, const std::string& reason,
                                     const std::vector<DataSession>& asked)
{
    if (nodes.empty()) return {};
    try {
        std::unique_ptr<StoreConnection> connection = StoreAccess::connect(storeSettings());
        for (const std::string& node : nodes) {
            StoreSessions::EndRequest request {node, requestMatch(match), value, reason, ""};
            // Only an id's request carries a start time. An account or address may fit several
            // sessions of a node, so there since stays empty.
            if (match == SessionDirectory::Match::ID)
                for (const DataSession& session : asked)
                    if (session.getNode() == node) request.since = RecordFields::fromDateTime(session.getConnectTime());
            // The record is written after the store has taken the request; one that throws here is
            // not logged as asked.
            StoreSessions::askEnd(*connection, request);
            recordAsked(request);
        }
    } catch (const StoreError& error) {
        return {UNREACHABLE, std::string("the other servers were not asked: ") + error.what()};
    }
    return {};
}

}  // namespace

SessionDirectory::Shortfall StoreSessionDirectory::list(DataSessionList& sessions)
{
    const std::string self = StoreFollower::node();
    if (self.empty()) return local.list(sessions);
    DataSessionList own;
    local.list(own);
    std::vector<DataSession> others;
    const Shortfall shortfall = othersOf(self, others);
    sessions.clear();
    // Works on copies stamped with this server's node; the others got theirs from the registry
    // row. After a 503 the list still holds the sessions from here.
    for (DataSession session : own.getList()) {
        session.setNode(self);
        addTo(sessions, session);
    }
    for (const DataSession& session : others) addTo(sessions, session);
    return shortfall;
}

SessionDirectory::Shortfall StoreSessionDirectory::end(Match match, const std::string& value, const std::string& node,
                                                       const std::string& reason, DataSessionList& ended)
{
    ended.clear();
    const std::string self = StoreFollower::node();
    if (self.empty()) return local.end(match, value, node, reason, ended);
    DataSessionList own;
    local.list(own);
    std::vector<DataSession> others;
    // A shortfall is kept and not returned at once, so sessions here can be ended while the store
    // is away. Then others is empty, no node is asked, and the 503 goes back at the very end.
    Shortfall shortfall = othersOf(self, others);

    // Which servers hold a session that matches.
    std::set<std::string> nodes;
    bool here = false;
    // Only looks, and ends nothing yet, because the check for an ambiguous id must come first. A
    // node that names another server leaves here false.
    if (node.empty() || node == self)
        for (const DataSession& session : own.getList()) here = here || matches(session, match, value);
    std::vector<DataSession> asked;
    for (const DataSession& session : others) {
        if ((!node.empty() && session.getNode() != node) || !matches(session, match, value)) continue;
        nodes.insert(session.getNode());
        asked.push_back(session);
    }
    // An id is one session: on two servers it is not known which.
    if (match == Match::ID && nodes.size() + (here ? 1 : 0) > 1) {
        std::string named = here ? self : std::string();
        for (const std::string& each : nodes) named += (named.empty() ? "" : ", ") + each;
        return {AMBIGUOUS, "sessions of that id run on " + named + "; name the server with node="};
    }
    if (here) {
        DataSessionList endedHere;
        local.end(match, value, self, reason, endedHere);
        for (DataSession session : endedHere.getList()) {
            session.setNode(self);
            addTo(ended, session);
        }
    }
    const Shortfall asking = askNodes(nodes, match, value, reason, asked);
    // A failed request takes the place of the earlier shortfall. The sessions ended here are
    // already in ended and stay there, while those asked for are not added.
    if (asking.status != 0) return asking;
    // Sessions elsewhere are listed once their requests are in the store; their own servers end
    // them afterwards.
    for (const DataSession& session : asked) addTo(ended, session);
    return shortfall;
}
