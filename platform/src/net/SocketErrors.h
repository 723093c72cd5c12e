#pragma once
// Error plumbing shared by the socket calls: errno stays the truth (the
// system's own calls set it too), WSAGetLastError translates it.
namespace win32::net {

// The WSAE* code of an errno value (a value of 10000 or more is a WSA code
// already); 0 for 0.
int wsaCodeOf(int errnoValue);

// Sets errno and the Win32 last error; answers SOCKET_ERROR.
int failWith(int errnoValue);
int failFromErrno();

}  // namespace win32::net
