#include "tests/support/raw_server.h"

#include "tests/support/sockets.h"

namespace tovanel::testing {

// sin_port stays 0, so bind lets the system pick a free port, which getsockname then reads back
// into port.
int ListenOnLoopback(int& port, int backlog) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener, backlog);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return listener;
}

// Stops at the first blank line or when recv returns 0 or an error. The result may also hold body
// bytes that arrived in the same read.
std::string ReadRequestHead(int connection) {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    const ssize_t received = recv(connection, buffer, sizeof buffer, 0);
    if (received <= 0) break;
    head.append(buffer, static_cast<std::size_t>(received));
  }
  return head;
}

RawCaptureServer::RawCaptureServer(std::string body) : body_(std::move(body)) {
  listener_ = ListenOnLoopback(port_, 1);
  thread_ = std::thread([this] {
    const int connection = accept(listener_, nullptr, nullptr);
    if (connection < 0) return;
    head_ = ReadRequestHead(connection);
    const std::string response =
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body_.size()) +
        "\r\nConnection: close\r\n\r\n" + body_;
    send(connection, response.data(), response.size(), MSG_NOSIGNAL);
    CloseSocket(connection);
  });
}

// Shutting down and closing the listener ends an accept that is still waiting, so the join does
// not wait for a client that never connects.
RawCaptureServer::~RawCaptureServer() {
  shutdown(listener_, SHUT_RDWR);
  CloseSocket(listener_);
  if (thread_.joinable()) thread_.join();
}

std::string RawCaptureServer::BaseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

// Joining the thread makes head_ final before it is returned. Later calls find the thread already
// joined and return the same head.
std::string RawCaptureServer::RequestHead() {
  if (thread_.joinable()) thread_.join();
  return head_;
}

RawResetServer::RawResetServer(std::string partialBody, std::size_t declaredLength) {
  listener_ = ListenOnLoopback(port_, 1);
  thread_ = std::thread([this, partialBody = std::move(partialBody), declaredLength] {
    const int connection = accept(listener_, nullptr, nullptr);
    if (connection < 0) return;
    ReadRequestHead(connection);
    // There is no Connection: close here, and the declared length can exceed partialBody, so the
    // client is still waiting for more bytes when the reset arrives.
    const std::string response =
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(declaredLength) + "\r\n\r\n" +
        partialBody;
    send(connection, response.data(), response.size(), MSG_NOSIGNAL);
    // This must come before CloseSocket so the close sends RST instead of FIN.
    ResetOnClose(connection);
    CloseSocket(connection);
  });
}

RawResetServer::~RawResetServer() {
  shutdown(listener_, SHUT_RDWR);
  CloseSocket(listener_);
  if (thread_.joinable()) thread_.join();
}

std::string RawResetServer::BaseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

}  // namespace tovanel::testing
