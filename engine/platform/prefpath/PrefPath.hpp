#pragma once
// The platform's per-user folder for an app's private data.

#include <string>

namespace crumb {

// The folder (created if needed, with a trailing separator), or empty when the platform has
// none to offer.
std::string PreferencePath(const std::string& org, const std::string& app);

}  // namespace crumb
