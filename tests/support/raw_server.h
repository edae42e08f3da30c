// A one-shot server that keeps the request head exactly as the bytes arrived, for checks that a
// parsing server would blur (it decodes "%2C" in header values).
#pragma once

#include <string>
#include <thread>

namespace tovanel::testing {

// A listening socket on 127.0.0.1 with an ephemeral port, which goes to port.
int ListenOnLoopback(int& port, int backlog);

// The bytes of a request up to the blank line after its headers, or what came before the peer
// stopped sending.
std::string ReadRequestHead(int connection);

class RawCaptureServer {
 public:
  // Answers one request with 200 and the body, then closes.
  explicit RawCaptureServer(std::string body);
  ~RawCaptureServer();
  RawCaptureServer(const RawCaptureServer&) = delete;
  RawCaptureServer& operator=(const RawCaptureServer&) = delete;

  std::string BaseUrl() const;
  // The request line and headers up to the blank line; waits for the request.
  std::string RequestHead();

 private:
  int listener_ = -1;
  int port_ = 0;
  std::string body_;
  std::string head_;
  std::thread thread_;
};

// A one-shot server that promises declaredLength bytes, sends partialBody and then resets the
// connection (TCP RST), as a site that breaks off in the middle of a body.
class RawResetServer {
 public:
  RawResetServer(std::string partialBody, std::size_t declaredLength);
  ~RawResetServer();
  RawResetServer(const RawResetServer&) = delete;
  RawResetServer& operator=(const RawResetServer&) = delete;

  std::string BaseUrl() const;

 private:
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace tovanel::testing
