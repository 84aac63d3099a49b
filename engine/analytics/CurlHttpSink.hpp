#pragma once
// Posts batches as {"events":[...]} to an HTTP(S) endpoint, with bounded retries.

#include <string>

#include "engine/analytics/Analytics.hpp"

namespace crumb {

struct HttpSinkOptions {
    std::string Endpoint;  // http:// or https:// only
    std::string Key;       // sent as "Authorization: Bearer KEY" when not empty
    int TimeoutMs = 1400;
    int Retries = 2;
    int BackoffMs = 100;
};

class CurlHttpSink final : public AnalyticsSink {
public:
    explicit CurlHttpSink(HttpSinkOptions options);
    // A 2xx answer is Delivered; 4xx other than 408 and 429 is Rejected at once; everything else
    // (no connection, timeout, 408, 429, 5xx, redirects) is retried, then reported as Failed.
    DeliveryResult Deliver(const std::vector<AnalyticsEvent>& batch) override;

private:
    HttpSinkOptions options;
};

}  // namespace crumb
