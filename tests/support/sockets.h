// The socket calls of the raw test servers. Windows has them in Winsock, some under other names:
// there they are stood in for here.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstddef>

// Flags Winsock lacks: no closed peer raises a signal there, and no test starts a program there.
#define SOCK_CLOEXEC 0
#define MSG_NOSIGNAL 0
// Only used after poll() has said there is something to read.
#define MSG_DONTWAIT 0
#define POLLRDHUP 0
#define SHUT_RDWR SD_BOTH

namespace tovanel::testing {
// A socket is a 64-bit handle there, small enough for the servers' int; lengths are ints.
inline int socket(int family, int type, int protocol) {
  return static_cast<int>(::socket(family, type, protocol));
}
inline int accept(int listener, sockaddr* address, int* length) {
  return static_cast<int>(::accept(static_cast<SOCKET>(listener), address, length));
}
inline int recv(int connection, char* bytes, std::size_t size, int flags) {
  return ::recv(static_cast<SOCKET>(connection), bytes, static_cast<int>(size), flags);
}
inline int send(int connection, const char* bytes, std::size_t size, int flags) {
  return ::send(static_cast<SOCKET>(connection), bytes, static_cast<int>(size), flags);
}
inline int poll(pollfd* waiting, unsigned long count, int milliseconds) {
  return WSAPoll(waiting, count, milliseconds);
}
inline int accept4(int listener, sockaddr* address, int* length, int) {
  return accept(listener, address, length);
}
inline void CloseSocket(int socket) {
  closesocket(static_cast<SOCKET>(socket));
}
}  // namespace tovanel::testing
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tovanel::testing {
inline void CloseSocket(int socket) {
  close(socket);
}
}  // namespace tovanel::testing
#endif

namespace tovanel::testing {
// A zero linger makes the close send RST instead of FIN.
inline void ResetOnClose(int connection) {
  const linger reset = {1, 0};
  setsockopt(connection, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset),
             sizeof reset);
}
}  // namespace tovanel::testing
