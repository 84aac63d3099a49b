#pragma once
// Gives one test an app identity, set the way the app sets its own at start, and puts the one
// before back when the test is done.

#include <utility>

#include "engine/identity/AppIdentity.hpp"

namespace crumb::test {

// An app that is not the game, so that a test sees every name come from the identity.
inline AppIdentity OrchardIdentity() {
    return {"Orchard", "orchard", "ORCHARD"};
}

class ScopedAppIdentity {
public:
    explicit ScopedAppIdentity(AppIdentity identity = OrchardIdentity())
        : previous(CurrentAppIdentity()) {
        SetAppIdentity(std::move(identity));
    }
    ~ScopedAppIdentity() { SetAppIdentity(std::move(previous)); }
    ScopedAppIdentity(const ScopedAppIdentity&) = delete;
    ScopedAppIdentity& operator=(const ScopedAppIdentity&) = delete;

private:
    AppIdentity previous;
};

}  // namespace crumb::test
