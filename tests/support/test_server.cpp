/*
 * Runs a cpp-httplib server (plain or TLS) on a background thread and sends every GET to
 * Impl::Dispatch. Dispatch records the request and then answers it from a stream route, a handler
 * or a 404 page. Impl's mutex guards the route maps, the recorded requests and the stopping flag.
 * Its condition variable wakes stalled or trickling bodies when the destructor stops the server. A
 * custom task queue counts the accepted connections and can delay each one. The file also has
 * helpers for reading fixture files and writing files.
 */
#include "tests/support/test_server.h"

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

namespace tovanel::testing {

// Names are compared case-insensitively, first by size and then character by character. The first
// match in multimap order wins, and a missing header gives "".
std::string RecordedRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(),
                   [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
      return value;
    }
  }
  return {};
}

struct TestServer::Impl {
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = 0;
  bool https = false;
  mutable std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  std::map<std::string, RawHandler> handlers;
  // Routes that shape the response themselves (truncated or stalled bodies).
  std::map<std::string, std::function<void(httplib::Response&)>> streamRoutes;
  std::vector<RecordedRequest> requests;
  std::atomic<int> connections{0};
  std::atomic<std::chrono::milliseconds::rep> connectionDelayMs{0};

  // Waits up to the given time, or until the server stops; false once stopping.
  bool WaitUnlessStopping(std::chrono::milliseconds time);
  void Dispatch(const httplib::Request& request, httplib::Response& response);
  void Start();
};

namespace {

// Only the method, path, target and headers are copied; the body is not recorded.
RecordedRequest Record(const httplib::Request& request) {
  RecordedRequest recorded;
  recorded.method = request.method;
  recorded.path = request.path;
  recorded.target = request.target;
  for (const auto& [key, value] : request.headers) recorded.headers.emplace(key, value);
  return recorded;
}

// Each accepted connection becomes one task of the server: counting the tasks counts the
// connections, and a task can wait before it serves its connection.
class ConnectionQueue final : public httplib::TaskQueue {
 public:
  ConnectionQueue(std::atomic<int>& connections,
                  const std::atomic<std::chrono::milliseconds::rep>& delayMs)
      : connections_(connections), delayMs_(delayMs), pool_(kThreads) {}

  // The connection is counted before any delay. The delay is read at enqueue time, so a change
  // made by SetConnectionDelay affects only connections accepted afterwards.
  void enqueue(std::function<void()> serveConnection) override {
    connections_.fetch_add(1);
    const std::chrono::milliseconds delay(delayMs_.load());
    pool_.enqueue([serveConnection = std::move(serveConnection), delay] {
      if (delay.count() > 0) std::this_thread::sleep_for(delay);
      serveConnection();
    });
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  // Each task serves its whole kept-alive connection, so at most eight connections are served at
  // once. A ninth waits until a pool thread is free.
  static constexpr std::size_t kThreads = 8;
  std::atomic<int>& connections_;
  const std::atomic<std::chrono::milliseconds::rep>& delayMs_;
  httplib::ThreadPool pool_;
};

// A real site keeps a connection for a long series of requests.
constexpr std::size_t kRequestsPerConnection = 100000;

}  // namespace

// With a predicate, wait_for returns the predicate's value: true once stopping is set, so this
// returns false. Without a stop it returns true after the full time.
bool TestServer::Impl::WaitUnlessStopping(std::chrono::milliseconds time) {
  std::unique_lock lock(mutex);
  return !wake.wait_for(lock, time, [this] { return stopping; });
}

// The handler and the stream route are copied under the lock and called outside it, so a handler
// may itself call Serve or Requests without deadlocking. Every request is recorded, including
// those that get a 404.
void TestServer::Impl::Dispatch(const httplib::Request& request, httplib::Response& response) {
  const RecordedRequest recorded = Record(request);
  RawHandler handler;
  std::function<void(httplib::Response&)> streamRoute;
  {
    std::lock_guard lock(mutex);
    requests.push_back(recorded);
    const auto found = handlers.find(request.path);
    if (found != handlers.end()) handler = found->second;
    const auto stream = streamRoutes.find(request.path);
    if (stream != streamRoutes.end()) streamRoute = stream->second;
  }
  // A stream route on the same path takes precedence over a handler.
  if (streamRoute) {
    streamRoute(response);
    return;
  }
  if (!handler) {
    response.status = 404;
    response.set_content("<html><body><h1>404 Not Found</h1></body></html>\n", "text/html");
    return;
  }
  const Response answer = handler(recorded);
  response.status = answer.status;
  if (!answer.location.empty()) response.set_header("Location", answer.location);
  response.set_content(answer.body, answer.contentType.c_str());
}

// Each constructor must set server before calling this. The busy-wait below means requests are
// accepted as soon as the constructor returns.
void TestServer::Impl::Start() {
  server->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    Dispatch(request, response);
  });
  // httplib takes ownership of the returned queue.
  server->new_task_queue = [this] { return new ConnectionQueue(connections, connectionDelayMs); };
  server->set_keep_alive_max_count(kRequestsPerConnection);
  // Headers and body go out in separate writes: without this a kept connection waits for the
  // client's delayed acknowledgement on every response.
  server->set_tcp_nodelay(true);
  port = server->bind_to_any_port("127.0.0.1");
  thread = std::thread([this] { server->listen_after_bind(); });
  while (!server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestServer::TestServer() : impl_(std::make_unique<Impl>()) {
  impl_->server = std::make_unique<httplib::Server>();
  impl_->Start();
}

TestServer::TestServer(const std::string& certificateFile, const std::string& keyFile)
    : impl_(std::make_unique<Impl>()) {
  impl_->server = std::make_unique<httplib::SSLServer>(certificateFile.c_str(), keyFile.c_str());
  impl_->https = true;
  impl_->Start();
}

// Setting stopping and notifying first makes a stalled or trickling provider return at once
// instead of after its full time. stop() then ends listen_after_bind so the join can finish.
TestServer::~TestServer() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string TestServer::BaseUrl() const {
  return std::string(impl_->https ? "https" : "http") +
         "://127.0.0.1:" + std::to_string(impl_->port);
}

int TestServer::Port() const {
  return impl_->port;
}

void TestServer::Serve(const std::string& path, std::string body, int status) {
  Response response;
  response.body = std::move(body);
  response.status = status;
  Serve(path, std::move(response));
}

// The response is captured by value, and each request gets its own copy.
void TestServer::Serve(const std::string& path, Response response) {
  Handle(path, [response](const RecordedRequest&) { return response; });
}

void TestServer::ServeFixture(const std::string& path, const std::string& fixtureRelativePath) {
  Serve(path, ReadFixture(fixtureRelativePath));
}

// Replaces any earlier handler for the path. A stream route already registered for the same path
// still wins in Dispatch.
void TestServer::Handle(const std::string& path, RawHandler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->handlers[path] = std::move(handler);
}

// The provider's first call (offset 0) writes all of partialBody. The next call, at offset
// partialBody.size(), returns false and aborts the response. For example, 10 bytes with a declared
// length of 100 sends Content-Length 100, then 10 bytes, then drops the connection.
void TestServer::ServeTruncated(const std::string& path, std::string partialBody,
                                std::size_t declaredLength) {
  std::lock_guard lock(impl_->mutex);
  impl_->streamRoutes[path] = [partialBody, declaredLength](httplib::Response& response) {
    response.set_content_provider(
        declaredLength, "application/octet-stream",
        [partialBody](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          if (offset >= partialBody.size()) return false;  // drop the connection mid-body
          sink.write(partialBody.data() + offset, partialBody.size() - offset);
          return true;
        });
  };
}

// The declared length is firstChunk plus a million bytes, so the client keeps expecting more after
// the first chunk.
void TestServer::ServeStalled(const std::string& path, std::string firstChunk,
                              std::chrono::seconds stall) {
  std::lock_guard lock(impl_->mutex);
  impl_->streamRoutes[path] = [this, firstChunk, stall](httplib::Response& response) {
    response.set_content_provider(
        firstChunk.size() + 1000000, "application/octet-stream",
        [this, firstChunk, stall](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          if (offset == 0) {
            sink.write(firstChunk.data(), firstChunk.size());
            return true;
          }
          // wait_for releases the mutex while it waits, so Dispatch is not blocked during the
          // stall. Returning false afterwards drops the connection.
          std::unique_lock stallLock(impl_->mutex);
          impl_->wake.wait_for(stallLock, stall, [this] { return impl_->stopping; });
          return false;
        });
  };
}

// Calls after the first wait one second, and length is what remains of the body. For example, with
// 100 bytes per second and 250 declared, the server sends 100 bytes now, 100 after one second and
// 50 after two.
void TestServer::ServeTrickle(const std::string& path, std::size_t bytesPerSecond,
                              std::size_t declaredLength) {
  std::lock_guard lock(impl_->mutex);
  impl_->streamRoutes[path] = [this, bytesPerSecond, declaredLength](httplib::Response& response) {
    response.set_content_provider(
        declaredLength, "application/octet-stream",
        [this, bytesPerSecond](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          if (offset > 0 && !impl_->WaitUnlessStopping(std::chrono::seconds(1))) return false;
          const std::string bytes(std::min(bytesPerSecond, length), 't');
          return sink.write(bytes.data(), bytes.size());
        });
  };
}

// Each call writes up to one 64 KiB chunk. For example, 150000 bytes go out as 65536, 65536 and
// 18928, and then done() ends the chunked body. With 0 bytes the body is empty.
void TestServer::ServeChunked(const std::string& path, std::size_t bytes) {
  std::lock_guard lock(impl_->mutex);
  impl_->streamRoutes[path] = [bytes](httplib::Response& response) {
    response.set_chunked_content_provider(
        "application/octet-stream", [bytes](std::size_t offset, httplib::DataSink& sink) {
          static const std::string chunk(64 * 1024, 'c');
          if (offset >= bytes) {
            sink.done();
            return true;
          }
          return sink.write(chunk.data(), std::min(chunk.size(), bytes - offset));
        });
  };
}

void TestServer::SetConnectionDelay(std::chrono::milliseconds delay) {
  impl_->connectionDelayMs.store(delay.count());
}

int TestServer::ConnectionsAccepted() const {
  return impl_->connections.load();
}

std::vector<RecordedRequest> TestServer::Requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

// Compares the decoded path exactly, so requests that differ only in their query count together.
int TestServer::CountRequests(const std::string& path) const {
  std::lock_guard lock(impl_->mutex);
  int count = 0;
  for (const auto& request : impl_->requests) count += request.path == path ? 1 : 0;
  return count;
}

void TestServer::ClearRequests() {
  std::lock_guard lock(impl_->mutex);
  impl_->requests.clear();
}

// A missing file leaves the stream failed, so the result is "".
std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Opening the stream truncates any existing file.
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFixture(const std::string& relativePath) {
  return ReadFileBytes(std::filesystem::path(TOVANEL_FIXTURES) / relativePath);
}

std::string ReadFixtureWithBase(const std::string& relativePath, const std::string& base) {
  std::string content = ReadFixture(relativePath);
  const std::string placeholder = "{base}";
  for (std::size_t at = content.find(placeholder); at != std::string::npos;
       at = content.find(placeholder, at + base.size())) {
    content.replace(at, placeholder.size(), base);
  }
  return content;
}

// The server exists only to obtain a free port and is destroyed on return, which closes that port.
std::string ClosedBaseUrl() {
  TestServer server;
  return server.BaseUrl();  // the port is closed again once the server is gone
}

}  // namespace tovanel::testing
