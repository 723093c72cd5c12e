#include "SessionSnapshots.h"

#include <vector>

#include "LiveSessions.h"

namespace SessionSnapshots {

namespace {

DataSession snapshotOf(orva3::session::Session* session)
{
    const orva3::session::Session::Activity activity = session->getActivity();
    DataSession snapshot;
    snapshot.setUserName(session->getUser());
    snapshot.setIpAddress(session->getIpAddress());
    snapshot.setPort(session->getPort());
    snapshot.setConnectTime(session->getConnectTime());
    snapshot.setThreadId(session->getSessionId());
    snapshot.setCommand(activity.command);
    if (activity.transferring) snapshot.setTransfer(activity.transferBytes, activity.transferMilliseconds);
    snapshot.setTlsSecured(activity.tls);
    snapshot.setListener(session->listenerName());
    return snapshot;
}

bool matches(orva3::session::Session* session, Match match, const std::string& value)
{
    switch (match) {
    case Match::THREAD_ID:
        return std::to_string(session->getSessionId()) == value;
    case Match::ACCOUNT:
        return session->isLoggedIn() && session->getActivity().account == value;
    case Match::ADDRESS:
        return session->getIpAddress() == value;
    }
    return false;
}

void addAll(std::vector<DataSession>& snapshots, DataSessionList& list)
{
    for (DataSession& snapshot : snapshots) {
        int id = 0;
        list.add(snapshot, id);
    }
}

}  // namespace

void take(LiveSessions* server, DataSessionList& list)
{
    list.clear();
    if (server == nullptr) return;
    // The values are read while the view keeps every session alive; the
    // list is made after it has let the server accept again.
    std::vector<DataSession> snapshots;
    {
        LiveSessions::View sessions = server->getSessions();
        // A balancer's health check is no one's session; nor is a
        // connection that has not yet been greeted, which may still turn
        // out to be one (its balancer's header unread).
        for (orva3::session::Session* session : sessions)
            if (session->isRunning() && session->hasConnected() && !session->isBalancersOwn())
                snapshots.push_back(snapshotOf(session));
    }
    addAll(snapshots, list);
}

void endMatching(LiveSessions& server, Match match, const std::string& value, const std::string& reason,
                 DataSessionList& ended)
{
    ended.clear();
    std::vector<DataSession> snapshots;
    {
        LiveSessions::View sessions = server.getSessions();
        for (orva3::session::Session* session : sessions) {
            if (!session->isRunning() || !matches(session, match, value)) continue;
            DataSession snapshot = snapshotOf(session);
            if (session->endWithReason(reason)) snapshots.push_back(snapshot);
        }
    }
    addAll(snapshots, ended);
}

}  // namespace SessionSnapshots
