#pragma once
// Windows of other processes of the same user. Each process that has a
// top-level window listens on a socket in the user's runtime directory named
// after its desktop and its process id; another process finds its windows
// and sends to them through it. A window of another process is known here by
// an alias handle from a range that local handles never reach.
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <win32/user.h>

namespace win32::user {
// FindWindowA within this process only (Window.cpp).
HWND findTopLevelLocal(LPCSTR className, LPCSTR windowName);
}  // namespace win32::user

namespace win32::user::remote {

// ---- what the window manager calls ----
// A top-level window was added to the table (called with mutex() held):
// starts listening the first time.
void topLevelWindowAdded();
// No lock taken: alias handles are told by their value alone.
bool isAlias(HWND hwnd);
HWND find(LPCSTR className, LPCSTR windowName);
LRESULT send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL isWindow(HWND hwnd);
BOOL show(HWND hwnd, int command);
BOOL setPosition(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL setForeground(HWND hwnd);
BOOL flash(HWND hwnd, BOOL invert);

// ---- shared by both ends ----
enum class Op : std::uint32_t { Find = 1, Send, Post, IsWindow, Show, SetPosition, Foreground, Flash };
enum class Status : std::uint32_t { Done = 0, NoWindow, Refused, TimedOut };

struct Request {
    std::uint32_t magic = 0;
    std::uint32_t op = 0;
    std::uint64_t hwnd = 0;  // the handle in the owner's own table
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
    std::uint32_t message = 0;
    std::int32_t args[6] = {};
    std::uint32_t classLength = 0;  // the texts follow the record
    std::uint32_t captionLength = 0;
    std::uint32_t hasClass = 0;
    std::uint32_t hasCaption = 0;
};

struct Reply {
    std::uint32_t magic = 0;
    std::uint32_t status = 0;
    std::int64_t value = 0;
};

constexpr std::uint32_t requestMagic = 0x4F525651;
constexpr std::uint32_t replyMagic = 0x4F525652;
constexpr std::uint32_t maxTextLength = 4096;
// How long the owner waits for its own window thread; shorter than the
// sender's wait so that an answer still reaches a sender that waits.
constexpr int ownerDeliveryMs = ORVA_REMOTE_SEND_TIMEOUT - 500;
constexpr int requestReadMs = 1000;
constexpr int findWaitMs = 1000;

std::uint64_t monotonicMs();
// The user's runtime directory made private ($XDG_RUNTIME_DIR, else
// /tmp/orva-<uid>); empty when there is none only this user can reach.
std::string runtimeDirectory();
// The desktop this process is on; empty: a desktop of its own.
std::string desktop();
void setDesktop(const std::string& name);
// "orva-window.<desktop>." : the socket names of a desktop start so and end
// in the process id.
std::string socketPrefix(const std::string& desktop);
// Whole reads and writes with a deadline (monotonicMs).
bool readAll(int fd, void* data, size_t size, std::uint64_t deadline);
bool writeAll(int fd, const void* data, size_t size, std::uint64_t deadline);
// The peer of a connected socket runs as this user; its process id.
bool peerIsSameUser(int fd, pid_t* pid);
// Messages that may cross: integer-only system messages and the private
// ranges (WM_USER and WM_APP).
bool mayCross(UINT message);

// The listener of this process (CrossProcessListener.cpp).
void startListening(const std::string& desktop);
void stopListening();

}  // namespace win32::user::remote
