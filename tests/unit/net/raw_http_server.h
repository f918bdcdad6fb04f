// A loopback HTTP server that answers with raw bytes, for cases whose header lines carry
// bytes an HTTP library refuses to send (NUL, a lone CR), that must see the request line byte
// for byte, or that trickle an answer. One request per connection.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace orvena::testing_support {

class TRawHttpServer {
 public:
  // Gets the request head (request line and headers) and returns the whole answer.
  using THandler = std::function<std::string(const std::string& head)>;

  // With pieceBytes, the answer leaves in pieces of that size with a pause after each.
  explicit TRawHttpServer(THandler handler, std::size_t pieceBytes = 0,
                          std::chrono::milliseconds pause = {})
      : handler_(std::move(handler)), pieceBytes_(pieceBytes), pause_(pause) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_ < 0) throw std::runtime_error("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_, 16) != 0)
      throw std::runtime_error("bind/listen");
    socklen_t length = sizeof address;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~TRawHttpServer() {
    stop_ = true;
    thread_.join();
    ::close(listen_);
  }
  TRawHttpServer(const TRawHttpServer&) = delete;
  TRawHttpServer& operator=(const TRawHttpServer&) = delete;

  int Port() const { return port_; }

  // After each answer the server keeps the connection until the client closes it (or 5 s
  // pass), and counts the connections the client has closed.
  void WaitForTheClientToClose() { waitForClose_ = true; }
  int ClosedByTheClient() const { return closedByClient_; }

 private:
  void Serve() {
    while (!stop_) {
      pollfd waiting{listen_, POLLIN, 0};
      if (::poll(&waiting, 1, 50) <= 0) continue;
      const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::string head;
      char buffer[4096];
      while (head.find("\r\n\r\n") == std::string::npos) {
        pollfd readable{client, POLLIN, 0};
        if (::poll(&readable, 1, 5000) <= 0) break;
        const auto n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        head.append(buffer, static_cast<std::size_t>(n));
      }
      const std::string answer = handler_(head);
      std::size_t sent = 0;
      while (sent < answer.size()) {
        const std::size_t want =
            pieceBytes_ ? std::min(pieceBytes_, answer.size() - sent) : answer.size() - sent;
        const auto n = ::send(client, answer.data() + sent, want, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
        if (pieceBytes_ && sent < answer.size()) std::this_thread::sleep_for(pause_);
      }
      if (waitForClose_) {
        pollfd readable{client, POLLIN, 0};
        while (::poll(&readable, 1, 5000) > 0 && ::recv(client, buffer, sizeof buffer, 0) > 0) {
        }
        ++closedByClient_;
      }
      ::shutdown(client, SHUT_WR);
      ::close(client);
    }
  }

  THandler handler_;
  std::size_t pieceBytes_ = 0;
  std::chrono::milliseconds pause_{0};
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> waitForClose_{false};
  std::atomic<int> closedByClient_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace orvena::testing_support
