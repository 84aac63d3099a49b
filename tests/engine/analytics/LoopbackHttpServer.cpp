#include "tests/engine/analytics/LoopbackHttpServer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace crumb::test {
namespace {

// The longest a single poll waits, and so how soon the loops notice a stop or a passed deadline.
constexpr int PollMs = 20;
constexpr auto ReadLimit = std::chrono::seconds(3);

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Reads until `done` says the bytes so far are enough, the peer closes, or the time is up.
template <typename Done>
void ReadUntil(int connection, std::string& bytes, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + ReadLimit;
    while (!done(bytes) && std::chrono::steady_clock::now() < deadline) {
        pollfd poller{connection, POLLIN, 0};
        // A timeout and a poll error are treated alike: try again until the deadline.
        if (::poll(&poller, 1, PollMs) <= 0) continue;
        char buffer[4096];
        ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        // Zero means the peer has closed and a negative value is an error. The bytes read so far
        // stay with the caller.
        if (n <= 0) return;
        bytes.append(buffer, static_cast<size_t>(n));
    }
}

RecordedRequest ParseHead(const std::string& head) {
    RecordedRequest request;
    auto lineEnd = head.find("\r\n");
    auto requestLine = head.substr(0, lineEnd);
    auto space = requestLine.find(' ');
    request.Method = requestLine.substr(0, space);
    // The target lies between the first and the last space. For "POST /events HTTP/1.1" these are
    // at 4 and 12, which gives 12 - 4 - 1 = 7 characters.
    request.Target = requestLine.substr(space + 1, requestLine.rfind(' ') - space - 1);
    for (auto start = lineEnd + 2; start < head.size();) {
        auto end = head.find("\r\n", start);
        // The head is passed without its closing blank line, so the last header has no line end of
        // its own.
        if (end == std::string::npos) end = head.size();
        auto line = head.substr(start, end - start);
        auto colon = line.find(':');
        if (colon != std::string::npos) {
            auto value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            // Header names are stored in lower case because HTTP ignores their case; look them up
            // that way.
            request.Headers[Lower(line.substr(0, colon))] = value;
        }
        start = end + 2;
    }
    return request;
}

// MSG_NOSIGNAL matters when the client has already hung up: without it the write could raise
// SIGPIPE and end the test process.
void SendAll(int connection, const std::string& text) {
    ::send(connection, text.data(), text.size(), MSG_NOSIGNAL);
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(std::vector<int> statuses, std::chrono::seconds lifetime)
    : statuses(std::move(statuses)) {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, and getsockname below reads back which one it
    // was. Tests running side by side therefore do not clash.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener, 8) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    // Started last, when the listener is ready and the port is known. The lifetime ends the loop
    // even if nobody asks it to stop.
    thread = std::thread([this, lifetime] { Serve(std::chrono::steady_clock::now() + lifetime); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    stopping = true;
    // The thread uses the listener and the held connections, so it must be finished before they
    // are closed.
    thread.join();
    for (int connection : heldConnections)
        ::close(connection);
    ::close(listener);
}

std::string LoopbackHttpServer::Url() const {
    return "http://127.0.0.1:" + std::to_string(port) + "/events";
}

std::vector<RecordedRequest> LoopbackHttpServer::Requests() const {
    std::lock_guard lock(mutex);
    return requests;
}

int LoopbackHttpServer::NextStatus() {
    std::lock_guard lock(mutex);
    // The current request is already recorded, so the first one gets index 0. With {503, 200} a
    // third request gets min(2, 1) = 1, so the last status repeats. The list must not be empty.
    const std::size_t index = std::min(requests.size() - 1, statuses.size() - 1);
    return statuses[index];
}

void LoopbackHttpServer::Serve(std::chrono::steady_clock::time_point deadline) {
    while (!stopping && std::chrono::steady_clock::now() < deadline) {
        pollfd poller{listener, POLLIN, 0};
        if (::poll(&poller, 1, PollMs) <= 0) continue;
        int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) HandleConnection(connection);
    }
}

void LoopbackHttpServer::HandleConnection(int connection) {
    std::string bytes;
    ReadUntil(connection, bytes,
              [](const std::string& b) { return b.find("\r\n\r\n") != std::string::npos; });
    const auto headEnd = bytes.find("\r\n\r\n");
    if (headEnd == std::string::npos) {
        ::close(connection);
        return;
    }
    RecordedRequest request = ParseHead(bytes.substr(0, headEnd));
    // A client that sends this header may hold back its body until it is told to go on.
    if (Lower(request.Headers["expect"]) == "100-continue") {
        SendAll(connection, "HTTP/1.1 100 Continue\r\n\r\n");
    }
    const std::size_t bodyLength = std::stoul(
        request.Headers["content-length"].empty() ? "0" : request.Headers["content-length"]);
    // Reading the head may have brought in part of the body already, so start with what follows
    // the four characters of the blank line.
    request.Body = bytes.substr(headEnd + 4);
    ReadUntil(connection, request.Body,
              [&](const std::string& body) { return body.size() >= bodyLength; });
    {
        // Recorded before the answer goes out, so a client that has its answer can count on
        // finding the request in Requests(). The block releases the lock before NextStatus takes
        // the same mutex.
        std::lock_guard lock(mutex);
        requests.push_back(std::move(request));
    }
    const int status = NextStatus();
    if (status == NeverAnswer) {
        // Kept open on purpose: closing it would fail the client at once instead of letting it run
        // into its timeout.
        heldConnections.push_back(connection);
        return;
    }
    // The zero length tells the client that the answer is complete, and "close" that it must open
    // a new connection for its next request.
    SendAll(connection, "HTTP/1.1 " + std::to_string(status) +
                            " Scripted\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    ::close(connection);
}

}  // namespace crumb::test
