// HttpServer: one HTTP listener on 127.0.0.1 that hands each GET's raw target to a handler and
// sends the handler's answer, closing the connection after every reply (the dialer speaks
// HTTP/1.0 and reads until the server closes). This is the one file of the lab that uses
// cpp-httplib.
//
// Threads: Start and Stop from the owner's thread. The handler runs on the server's worker
// threads, possibly several at once; it guards what it shares. It must outlive Stop().
#pragma once

#include <functional>
#include <memory>
#include <string>

struct HttpAnswer {
  int status = 200;
  std::string contentType = "text/plain";
  std::string body;
};

class HttpServer {
 public:
  using Handler = std::function<HttpAnswer(const std::string& target)>;

  HttpServer();
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Listens on 127.0.0.1:port (0 picks a free port) and starts serving.
  bool Start(int port, Handler handler, std::string& error);
  void Stop();
  int Port() const { return port_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};
