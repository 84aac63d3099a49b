/*
 * Sends a batch of events as one JSON POST and sorts the outcome into delivered, rejected or
 * failed. Deliver encodes the batch once, sets up one handle and repeats the same request on it
 * until the answer is final or the tries run out. IsDelivered and IsRejected judge the latest
 * Attempt, and Describe turns the last one into the result. libcurl keeps pointers to the body and
 * the header list, so both must outlive the loop.
 */
#include "engine/analytics/CurlHttpSink.hpp"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/analytics/EventJson.hpp"

namespace crumb {
namespace {

struct CurlFree {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

void InitialiseCurlOnce() {
    // libcurl's global setup must run before any handle is made; a second sink built at the same
    // time waits here until it is done.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Without a callback libcurl would print the answer to stdout. Returning less than the full size
// would abort the transfer as a write error.
size_t DiscardBody(char*, size_t size, size_t count, void*) {
    return size * count;
}

struct Attempt {
    // Status stays 0 unless the transfer ended with CURLE_OK, so both tests look at Code too.
    CURLcode Code = CURLE_OK;
    long Status = 0;
};

bool IsDelivered(const Attempt& attempt) {
    return attempt.Code == CURLE_OK && attempt.Status >= 200 && attempt.Status < 300;
}

// 408 and 429 ask to come back later; any other 4xx would be refused again.
bool IsRejected(const Attempt& attempt) {
    const long status = attempt.Status;
    return attempt.Code == CURLE_OK && status >= 400 && status < 500 && status != 408 &&
           status != 429;
}

DeliveryResult Describe(const Attempt& attempt, int tries) {
    const std::string after = " after " + std::to_string(tries) + (tries == 1 ? " try" : " tries");
    if (attempt.Code != CURLE_OK) {
        return {DeliveryStatus::Failed, std::string(curl_easy_strerror(attempt.Code)) + after};
    }
    if (IsDelivered(attempt)) return {};
    const auto status = "HTTP " + std::to_string(attempt.Status);
    if (IsRejected(attempt)) return {DeliveryStatus::Rejected, status};
    return {DeliveryStatus::Failed, status + after};
}

}  // namespace

CurlHttpSink::CurlHttpSink(HttpSinkOptions options) : options(std::move(options)) {
    InitialiseCurlOnce();
}

DeliveryResult CurlHttpSink::Deliver(const std::vector<AnalyticsEvent>& batch) {
    const std::string body = EncodeBatch(batch);
    std::unique_ptr<curl_slist, CurlFree> headers(
        curl_slist_append(nullptr, "Content-Type: application/json"));
    if (!options.Key.empty()) {
        const std::string authorization = "Authorization: Bearer " + options.Key;
        headers.reset(curl_slist_append(headers.release(), authorization.c_str()));
    }
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl || !headers) return {DeliveryStatus::Failed, "cannot set up the HTTP client"};
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, options.Endpoint.c_str());
    // No other scheme and no redirects: the key must only ever reach the configured endpoint.
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS,
                     static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.TimeoutMs));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(options.TimeoutMs));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, DiscardBody);

    Attempt attempt;
    int tries = 0;
    // With BackoffMs 100 and Retries 2: try, wait 100 ms, try, wait 200 ms, try, stop. The calling
    // thread sleeps through the waits.
    for (int backoffMs = options.BackoffMs;; backoffMs *= 2) {
        // Clears the status of the try before, so a 503 followed by a lost connection is not
        // reported with both.
        attempt = {};
        attempt.Code = curl_easy_perform(handle);
        ++tries;
        if (attempt.Code == CURLE_OK) {
            curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &attempt.Status);
        }
        if (IsDelivered(attempt) || IsRejected(attempt) || tries > options.Retries) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(backoffMs));
    }
    return Describe(attempt, tries);
}

}  // namespace crumb
