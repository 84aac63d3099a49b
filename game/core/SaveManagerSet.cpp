/*
 * Passes quit and the start of a pause on to SaveManager, which opens or commits the set; resuming
 * does nothing.
 */
#include "game/core/SaveManagerSet.hpp"

#include "game/core/SaveManager.hpp"

void SaveSetOpening::OnQuit() {
    SaveManager::BeginSet();
}

void SaveSetOpening::OnPause(bool paused) {
    if (paused) SaveManager::BeginSet();
}

void SaveSetClosing::OnQuit() {
    SaveManager::CommitSet();
}

void SaveSetClosing::OnPause(bool paused) {
    if (paused) SaveManager::CommitSet();
}
