// A site on 127.0.0.1 that answers each path with its body or breaks the answer the way a bad
// server or network does. Raw sockets, so a fault is exactly the bytes (or silence) it says.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tovanel::testing {

enum class Fault {
  None,                // 200 with the body
  CloseWithoutAnswer,  // reads the request and closes
  Silent,              // reads the request and never answers
  ResetMidBody,        // promises the body, sends half of it, then a TCP reset
  Truncated,           // promises the body, sends half of it, then closes normally
  Stall,               // sends the head and a first few bytes, then nothing
  Trickle,             // sends the body at two bytes a second
  Status404,
  Status500,
  RedirectLoop,  // 302 to itself
  Delay,         // the whole answer after two seconds
  Status503,     // 503 with "Retry-After: 0", a site busy for the moment
};

std::string FaultName(Fault fault);

class FaultServer {
 public:
  FaultServer();
  ~FaultServer();
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  std::string BaseUrl() const;

  // The body of a path (the query is ignored). Unknown paths answer 404.
  void Serve(const std::string& path, std::string body);
  // The body shared, for large ones served by several sites.
  void Serve(const std::string& path, std::shared_ptr<const std::string> body);
  // Breaks the answers of one path (with its body, where the fault sends one).
  void Break(const std::string& path, Fault fault);
  // Breaks every path.
  void BreakAll(Fault fault);
  // The first `tries` requests of every path answer with the fault, later ones as the path says
  // (a site that fails the first tries of every page).
  void BreakFirstTries(int tries, Fault fault);

  // The body served at the path ("" when none).
  std::string Body(const std::string& path) const;

  // Requests received for the path (or all paths when empty), counted as they arrive.
  int Requests(const std::string& path = {}) const;

 private:
  struct Route {
    std::shared_ptr<const std::string> body;
    Fault fault = Fault::None;
  };
  Route RouteFor(const std::string& path) const;
  void AcceptLoop();
  void Answer(int connection);
  // Waits up to the time given; false when the server stops or the peer went away.
  bool Linger(int connection, std::chrono::milliseconds time) const;

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::map<std::string, int> requests_;
  Fault all_ = Fault::None;
  int firstTries_ = 0;
  Fault firstTriesFault_ = Fault::None;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace tovanel::testing
