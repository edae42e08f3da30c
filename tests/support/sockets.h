// The socket calls of the raw test servers. Windows has them in Winsock, some under other names:
// there they are stood in for here.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>

// Winsock neither inherits sockets into programs started nor raises signals on a closed peer.
#define SOCK_CLOEXEC 0
#define MSG_NOSIGNAL 0
// Only used after poll() has said there is something to read.
#define MSG_DONTWAIT 0
#define POLLRDHUP 0
#define SHUT_RDWR SD_BOTH

namespace tovanel::testing {
inline int poll(pollfd* waiting, unsigned long count, int milliseconds) {
  return WSAPoll(waiting, count, milliseconds);
}
inline int accept4(int listener, sockaddr* address, int* length, int) {
  return static_cast<int>(accept(static_cast<SOCKET>(listener), address, length));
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
