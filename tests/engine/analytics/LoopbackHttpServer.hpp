#pragma once
// A tiny HTTP server on 127.0.0.1 (a free port) for the HTTP sink's tests. It answers each
// request with the next status of its script (the last one repeats); status 0 means "read the
// request and never answer". It runs in its own thread and stops by itself after a time limit.

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace crumb::test {

struct RecordedRequest {
    std::string Method;
    std::string Target;
    std::map<std::string, std::string> Headers;  // names in lower case
    std::string Body;
};

class LoopbackHttpServer {
public:
    static constexpr int NeverAnswer = 0;

    explicit LoopbackHttpServer(std::vector<int> statuses,
                                std::chrono::seconds lifetime = std::chrono::seconds(20));
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    std::string Url() const;  // http://127.0.0.1:PORT/events
    std::vector<RecordedRequest> Requests() const;

private:
    void Serve(std::chrono::steady_clock::time_point deadline);
    void HandleConnection(int connection);
    int NextStatus();

    int listener = -1;
    int port = 0;
    std::vector<int> statuses;
    std::vector<int> heldConnections;  // requests that are never answered
    mutable std::mutex mutex;
    std::vector<RecordedRequest> requests;
    std::atomic<bool> stopping{false};
    std::thread thread;
};

}  // namespace crumb::test
