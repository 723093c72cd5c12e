#pragma once
// A reload that one thread asks for and waits to see done: the admin API's
// edits write the data folder's files and answer only once the running
// service has read them again, so that what a client reads next is what it
// wrote. The service reloads on its main thread when SIGHUP arrives
// (ServiceMode), as for orva-ftpd-admin and systemctl reload; a reload that
// begins after the ask takes every file written before it.
//
// Threads: any thread asks; the reload's thread marks its rounds.
namespace ReloadRounds {

// Marks one reload from its beginning to its end (ServerReload::reload),
// whether it takes the files or refuses them.
class Round {
public:
    Round();
    ~Round();
    Round(const Round&) = delete;
    Round& operator=(const Round&) = delete;

private:
    unsigned long long ticket;
};

// Asks this process for a reload (SIGHUP) and waits at most seconds for one
// that began after the ask to end; false at the deadline.
bool askAndWait(int seconds);

}  // namespace ReloadRounds
