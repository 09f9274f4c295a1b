#include "lab/http_server.h"

#include <httplib.h>

#include <chrono>
#include <thread>

struct HttpServer::Impl {
  httplib::Server server;
  std::thread thread;
};

HttpServer::HttpServer() : impl_(std::make_unique<Impl>()) {}

HttpServer::~HttpServer() {
  Stop();
}

bool HttpServer::Start(int port, Handler handler, std::string& error) {
  httplib::Server& server = impl_->server;
  server.set_keep_alive_max_count(1);
  // Only SO_REUSEADDR, to rebind a port whose old connections linger: cpp-httplib would also set
  // SO_REUSEPORT, which lets a second process listen on a port already in use.
  server.set_socket_options([](socket_t sock) {
    const int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  server.set_pre_routing_handler(
      [handler = std::move(handler)](const httplib::Request& request, httplib::Response& response) {
        const HttpAnswer answer = handler(request.target.empty() ? request.path : request.target);
        response.status = answer.status;
        response.set_header("Connection", "close");
        response.set_content(answer.body, answer.contentType.c_str());
        return httplib::Server::HandlerResponse::Handled;
      });
  if (port == 0) {
    port_ = server.bind_to_any_port("127.0.0.1");
  } else {
    port_ = server.bind_to_port("127.0.0.1", port) ? port : -1;
  }
  if (port_ <= 0) {
    error = "cannot listen on 127.0.0.1:" + std::to_string(port) + " (in use, or not allowed)";
    port_ = 0;
    return false;
  }
  impl_->thread = std::thread([&server] { server.listen_after_bind(); });
  // Stop() only ends a server whose loop has begun, so Start returns once it runs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server.is_running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void HttpServer::Stop() {
  if (!impl_->thread.joinable()) return;
  impl_->server.stop();
  impl_->thread.join();
}
