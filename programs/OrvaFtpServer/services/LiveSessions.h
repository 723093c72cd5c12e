#pragma once
// The server's live sessions of every protocol, as the services that act on
// them see them: the revocation of an account, the store's registry of
// sessions, an end asked for from another node, the drain. The listening
// server (OrvaFtpServer) is the one list; while it exists it is set here, so
// that nothing below it needs to know the server.
//
// Threads: a View holds the list's lock for its lifetime; while it lives no
// session is deleted, so the pointers it hands out stay valid. Keep a view
// short-lived (read, end, drop it): new connections wait for it.
#include <string>
#include <vector>

#include "orva3/session/Session.h"

class LiveSessions {
public:
    // The live sessions in accept order, with the list's lock held.
    class View {
    public:
        // No owner: an empty view.
        explicit View(LiveSessions* owner);
        View(View&& other) noexcept;
        ~View();
        View(const View&) = delete;
        View& operator=(const View&) = delete;
        View& operator=(View&&) = delete;

        const std::vector<orva3::session::Session*>& list() const { return sessions; }
        std::size_t size() const { return sessions.size(); }
        orva3::session::Session* operator[](std::size_t index) const { return sessions[index]; }
        std::vector<orva3::session::Session*>::const_iterator begin() const { return sessions.begin(); }
        std::vector<orva3::session::Session*>::const_iterator end() const { return sessions.end(); }

    private:
        LiveSessions* owner;
        std::vector<orva3::session::Session*> sessions;
    };

    virtual ~LiveSessions();

    View getSessions() { return View(this); }
    // What listens now, as the store's registry of nodes shows it
    // ("ftp 21, ftps-implicit 990, sftp 2222"); "" when nothing does.
    virtual std::string listening() = 0;

    // The process's live sessions (the listening server); null before it is
    // made and after it is gone.
    static LiveSessions* running();
    static void setRunning(LiveSessions* sessions);

protected:
    // The list's lock, taken by a View for its lifetime (re-entrant).
    virtual void lockList() = 0;
    virtual void unlockList() = 0;
    // The sessions, with the lock held.
    virtual std::vector<orva3::session::Session*> listLocked() = 0;
};
