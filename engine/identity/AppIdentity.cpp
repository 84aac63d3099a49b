/*
 * Keeps one process-wide app identity behind a mutex, set and read as whole copies, so a reader on
 * another thread gets either the old names or the new.
 */
#include "engine/identity/AppIdentity.hpp"

#include <mutex>

namespace crumb {
namespace {

std::mutex identityMutex;
AppIdentity current;

}  // namespace

std::string AppIdentity::Variable(std::string_view ending) const {
    if (VariablePrefix.empty()) return {};
    std::string name = VariablePrefix;
    name += '_';
    name += ending;
    return name;
}

void SetAppIdentity(AppIdentity identity) {
    std::lock_guard lock(identityMutex);
    current = std::move(identity);
}

AppIdentity CurrentAppIdentity() {
    std::lock_guard lock(identityMutex);
    return current;
}

}  // namespace crumb
