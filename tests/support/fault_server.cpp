/*
 * A loopback HTTP server for tests. The constructor opens the listener and starts an accept
 * thread, and each connection then gets a thread of its own. That thread reads the request head,
 * counts the path, picks a route and writes the answer or the fault's bytes. Routes, counts and
 * fault settings are shared under one mutex. Waits go through Linger in 50 ms ticks, so the
 * destructor's stop flag ends a silent, stalled or trickling answer within one tick before the
 * threads are joined.
 */
#include "tests/support/fault_server.h"

#include <algorithm>

#include "tests/support/raw_server.h"
#include "tests/support/sockets.h"

namespace tovanel::testing {
namespace {

constexpr auto kTick = std::chrono::milliseconds(50);

// "/map/13001" of "GET /map/13001?x=1 HTTP/1.1".
std::string RequestPath(const std::string& head) {
  // Returns an empty path when the head has no space. Answer then skips the request without
  // counting it.
  const auto start = head.find(' ');
  if (start == std::string::npos) return {};
  const auto end = head.find_first_of(" ?", start + 1);
  return head.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

bool SendAll(int connection, const char* data, std::size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that would
    // end the test process.
    const ssize_t sent = send(connection, data, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

bool SendAll(int connection, const std::string& bytes) {
  return SendAll(connection, bytes.data(), bytes.size());
}

std::string Head(int status, const char* reason, std::size_t length,
                 const std::string& extra = {}) {
  // Any extra headers must end with CR LF, since the Connection header follows them directly.
  return "HTTP/1.1 " + std::to_string(status) + " " + reason +
         "\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Length: " + std::to_string(length) +
         "\r\n" + extra + "Connection: close\r\n\r\n";
}

}  // namespace

std::string FaultName(Fault fault) {
  switch (fault) {
    case Fault::None:
      return "none";
    case Fault::CloseWithoutAnswer:
      return "close without answer";
    case Fault::Silent:
      return "silent";
    case Fault::ResetMidBody:
      return "reset mid-body";
    case Fault::Truncated:
      return "truncated";
    case Fault::Stall:
      return "stall";
    case Fault::Trickle:
      return "trickle";
    case Fault::Status404:
      return "404";
    case Fault::Status500:
      return "500";
    case Fault::RedirectLoop:
      return "redirect loop";
    case Fault::Delay:
      return "delay";
    case Fault::Status503:
      return "503";
  }
  // Reached only for a value outside the listed enumerators.
  return "?";
}

FaultServer::FaultServer() {
  listener_ = ListenOnLoopback(port_, 16);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

FaultServer::~FaultServer() {
  stopping_.store(true);
  // Only the acceptor adds to connections_, and it does so without the lock, so it is joined
  // before the list is walked.
  if (acceptor_.joinable()) acceptor_.join();
  CloseSocket(listener_);
  // The acceptor has ended: nothing adds to the list any more.
  for (std::thread& connection : connections_) connection.join();
}

std::string FaultServer::BaseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

void FaultServer::Serve(const std::string& path, std::string body) {
  Serve(path, std::make_shared<const std::string>(std::move(body)));
}

void FaultServer::Serve(const std::string& path, std::shared_ptr<const std::string> body) {
  std::lock_guard lock(mutex_);
  // operator[] creates a route whose fault is None, and it keeps any fault set earlier, so the
  // body and the fault can be set in either order.
  routes_[path].body = std::move(body);
}

void FaultServer::Break(const std::string& path, Fault fault) {
  std::lock_guard lock(mutex_);
  routes_[path].fault = fault;
}

void FaultServer::BreakAll(Fault fault) {
  std::lock_guard lock(mutex_);
  all_ = fault;
}

void FaultServer::BreakFirstTries(int tries, Fault fault) {
  std::lock_guard lock(mutex_);
  firstTries_ = tries;
  firstTriesFault_ = fault;
}

std::string FaultServer::Body(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto found = routes_.find(path);
  // Returns a copy, read under the lock.
  return found == routes_.end() || !found->second.body ? std::string() : *found->second.body;
}

int FaultServer::Requests(const std::string& path) const {
  std::lock_guard lock(mutex_);
  if (!path.empty()) {
    const auto found = requests_.find(path);
    return found == requests_.end() ? 0 : found->second;
  }
  int all = 0;
  for (const auto& [ignored, count] : requests_) all += count;
  return all;
}

FaultServer::Route FaultServer::RouteFor(const std::string& path) const {
  std::lock_guard lock(mutex_);
  Route route;
  // Later rules override earlier ones: the path's own fault, then BreakAll, then the first tries.
  // With BreakFirstTries(2, Status503), a path's requests 1 and 2 get a 503 and request 3 gets its
  // route.
  if (const auto found = routes_.find(path); found != routes_.end()) route = found->second;
  if (all_ != Fault::None) route.fault = all_;
  // Counted already for this request: the first tries are the counts 1 to firstTries_.
  if (const auto count = requests_.find(path);
      count != requests_.end() && count->second <= firstTries_)
    route.fault = firstTriesFault_;
  return route;
}

void FaultServer::AcceptLoop() {
  while (!stopping_.load()) {
    pollfd waiting{};
    waiting.fd = listener_;
    waiting.events = POLLIN;
    // The timeout rechecks the stop flag every tick, and poll errors are simply retried.
    if (poll(&waiting, 1, static_cast<int>(kTick.count())) <= 0) continue;
    // SOCK_CLOEXEC keeps the connection out of programs that tests spawn with exec.
    const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    connections_.emplace_back([this, connection] {
      Answer(connection);
      CloseSocket(connection);
    });
  }
}

bool FaultServer::Linger(int connection, std::chrono::milliseconds time) const {
  const auto until = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < until) {
    if (stopping_.load()) return false;
    pollfd waiting{};
    waiting.fd = connection;
    waiting.events = POLLIN | POLLRDHUP;
    if (poll(&waiting, 1, static_cast<int>(kTick.count())) > 0) {
      char byte;
      if (waiting.revents & (POLLRDHUP | POLLHUP | POLLERR)) return false;
      // Unread request bytes do not end the wait; only an orderly close (recv of 0) or a hang-up
      // does.
      if (recv(connection, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0) return false;
    }
  }
  return true;
}

void FaultServer::Answer(int connection) {
  const std::string head = ReadRequestHead(connection);
  const std::string path = RequestPath(head);
  if (path.empty()) return;
  {
    std::lock_guard lock(mutex_);
    // Counted before RouteFor, so a path's first request sees a count of 1.
    ++requests_[path];
  }
  const Route route = RouteFor(path);
  static const std::string kNotFound = "<html><body>404 Not Found</body></html>";
  const std::string& body = route.body ? *route.body : kNotFound;
  // Rounds down: a 5-byte body sends 2 bytes.
  const std::size_t half = body.size() / 2;
  switch (route.fault) {
    case Fault::None:
      // A path with no body answers 404 with kNotFound, even without a fault.
      if (!route.body) {
        SendAll(connection, Head(404, "Not Found", body.size()) + body);
        return;
      }
      SendAll(connection, Head(200, "OK", body.size()));
      SendAll(connection, body);
      return;
    case Fault::Delay:
      // Gives up without answering if the peer leaves or the server stops during the two seconds.
      if (!Linger(connection, std::chrono::seconds(2))) return;
      SendAll(connection, Head(200, "OK", body.size()));
      SendAll(connection, body);
      return;
    case Fault::CloseWithoutAnswer:
      return;
    case Fault::Silent:
      while (Linger(connection, std::chrono::seconds(1))) {
      }
      return;
    case Fault::ResetMidBody: {
      SendAll(connection, Head(200, "OK", body.size()));
      SendAll(connection, body.data(), half);
      ResetOnClose(connection);
      return;
    }
    case Fault::Truncated:
      SendAll(connection, Head(200, "OK", body.size()));
      // The connection thread closes the socket once Answer returns, so the client gets a normal
      // close short of Content-Length.
      SendAll(connection, body.data(), half);
      return;
    case Fault::Stall:
      SendAll(connection, Head(200, "OK", body.size()));
      // The min covers bodies shorter than 16 bytes.
      SendAll(connection, body.data(), std::min<std::size_t>(body.size(), 16));
      while (Linger(connection, std::chrono::seconds(1))) {
      }
      return;
    case Fault::Trickle:
      if (!SendAll(connection, Head(200, "OK", body.size()))) return;
      for (std::size_t at = 0; at < body.size(); ++at) {
        // One byte and then 500 ms of lingering makes two bytes a second, so a 10-byte body takes
        // about five seconds.
        if (!SendAll(connection, body.data() + at, 1)) return;
        if (!Linger(connection, std::chrono::milliseconds(500))) return;
      }
      return;
    case Fault::Status404:
      SendAll(connection, Head(404, "Not Found", kNotFound.size()) + kNotFound);
      return;
    case Fault::Status500: {
      const std::string page = "<html><body>500 Internal Server Error</body></html>";
      SendAll(connection, Head(500, "Internal Server Error", page.size()) + page);
      return;
    }
    case Fault::RedirectLoop:
      // The Location holds only the path, without the query, so the client is sent straight back
      // to the same route.
      SendAll(connection, Head(302, "Found", 0, "Location: " + path + "\r\n"));
      return;
    case Fault::Status503: {
      const std::string page = "<html><body>503 Service Unavailable</body></html>";
      SendAll(connection,
              Head(503, "Service Unavailable", page.size(), "Retry-After: 0\r\n") + page);
      return;
    }
  }
}

}  // namespace tovanel::testing
