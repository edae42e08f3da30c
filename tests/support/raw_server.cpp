#include "tests/support/raw_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tovanel::testing {

RawCaptureServer::RawCaptureServer(std::string body) : body_(std::move(body)) {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener_, 1);
  socklen_t length = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] {
    const int connection = accept(listener_, nullptr, nullptr);
    if (connection < 0) return;
    char buffer[4096];
    while (head_.find("\r\n\r\n") == std::string::npos) {
      const ssize_t received = recv(connection, buffer, sizeof buffer, 0);
      if (received <= 0) break;
      head_.append(buffer, static_cast<std::size_t>(received));
    }
    const std::string response =
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body_.size()) +
        "\r\nConnection: close\r\n\r\n" + body_;
    send(connection, response.data(), response.size(), MSG_NOSIGNAL);
    close(connection);
  });
}

RawCaptureServer::~RawCaptureServer() {
  shutdown(listener_, SHUT_RDWR);
  close(listener_);
  if (thread_.joinable()) thread_.join();
}

std::string RawCaptureServer::BaseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::string RawCaptureServer::RequestHead() {
  if (thread_.joinable()) thread_.join();
  return head_;
}

}  // namespace tovanel::testing
