#include "engine/analytics/FileSink.hpp"

#include "engine/analytics/EventJson.hpp"
#include "engine/storage/AtomicFile.hpp"

namespace crumb {

DeliveryResult FileSink::Deliver(const std::vector<AnalyticsEvent>& batch) {
    std::string lines;
    for (const auto& event : batch)
        lines += EncodeEvent(event) + '\n';
    // One append for the whole batch, so a batch is in the file whole or (on a failed write) is
    // kept in the queue and written again.
    auto written = AppendToFile(path, lines);
    if (!written) return {DeliveryStatus::Failed, written.Error};
    return {};
}

}  // namespace crumb
