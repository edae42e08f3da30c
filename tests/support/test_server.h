// An HTTP server on 127.0.0.1 with an ephemeral port, inside the test process. It serves the
// bodies a test registers and records every request it gets.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tovanel::testing {

struct RecordedRequest {
  std::string method;
  std::string path;    // decoded path, without the query
  std::string target;  // the request target exactly as sent, query included
  std::multimap<std::string, std::string> headers;
  std::string Header(const std::string& name) const;
};

struct Response {
  int status = 200;
  std::string body;
  std::string contentType = "text/html; charset=UTF-8";
  std::string location;  // for redirects
};

class TestServer {
 public:
  // With certificate and key files it speaks HTTPS.
  TestServer();
  TestServer(const std::string& certificateFile, const std::string& keyFile);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // "http://127.0.0.1:<port>" (or https).
  std::string BaseUrl() const;
  int Port() const;

  // Serves body at the exact path (query ignored). Unknown paths answer 404 with a short page.
  void Serve(const std::string& path, std::string body, int status = 200);
  void Serve(const std::string& path, Response response);
  // Serves the content of a file under tests/fixtures.
  void ServeFixture(const std::string& path, const std::string& fixtureRelativePath);
  // Full control, e.g. for slow or broken bodies: the handler writes the raw response.
  using RawHandler = std::function<Response(const RecordedRequest&)>;
  void Handle(const std::string& path, RawHandler handler);
  // Sends part of a body, then closes the connection mid-body.
  void ServeTruncated(const std::string& path, std::string partialBody, std::size_t declaredLength);
  // Sends the headers and a first chunk, then waits (the connection stalls) for the given time.
  void ServeStalled(const std::string& path, std::string firstChunk, std::chrono::seconds stall);
  // Sends bytesPerSecond bytes each second of a body of declaredLength bytes.
  void ServeTrickle(const std::string& path, std::size_t bytesPerSecond,
                    std::size_t declaredLength);
  // A body of the given size sent in chunks, without a Content-Length.
  void ServeChunked(const std::string& path, std::size_t bytes);

  // Waits this long before serving each new connection, standing in for the round trips of a
  // far server (TCP and TLS handshakes). Connections are kept open between requests.
  void SetConnectionDelay(std::chrono::milliseconds delay);
  // Connections accepted so far.
  int ConnectionsAccepted() const;

  std::vector<RecordedRequest> Requests() const;
  int CountRequests(const std::string& path) const;
  void ClearRequests();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Reads a fixture file (tests/fixtures/<relativePath>) as bytes.
std::string ReadFixture(const std::string& relativePath);
// An expected file written by hand holds "{base}" where the rows carry the site's address.
std::string ReadFixtureWithBase(const std::string& relativePath, const std::string& base);
// A base address on 127.0.0.1 where nothing listens.
std::string ClosedBaseUrl();
// Reads any file as bytes ("" when missing).
std::string ReadFileBytes(const std::filesystem::path& path);
// Writes bytes as the whole file.
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

}  // namespace tovanel::testing
