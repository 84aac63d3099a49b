#include "engine/audio/Audio.hpp"

#include <limits>
#include <numeric>

namespace crumb {

AudioOutput::AudioOutput(int sampleRate) : sampleRate(sampleRate) {
    for (size_t i = 0; i < SoundCount; ++i)
        clips[i] = Synthesize(static_cast<Sound>(i), sampleRate);
}

bool AudioOutput::Request(Sound sound) {
    return requests.Push(sound);
}

void AudioOutput::SetMuted(bool value) {
    muted.store(value, std::memory_order_relaxed);
}

void AudioOutput::Render(std::span<float> out) {
    const bool silent = muted.load(std::memory_order_relaxed);
    while (auto sound = requests.Pop()) {
        if (!silent) mixer.Start(Clip(*sound));
    }
    if (silent) mixer.StopAll();
    mixer.Mix(out);
    rendered.fetch_add(out.size(), std::memory_order_relaxed);
}

Audio::Audio(Scene& scene) : scene(scene) {
    lastPlayed.fill(-std::numeric_limits<double>::infinity());
}

void Audio::Play(Sound sound) {
    const size_t index = IndexOf(sound);
    const double now = scene.GetTime().NowPrecise();
    // The clock sums frame times, so three frames of 1/60 s may come to a hair under 0.05 s.
    constexpr double Slack = 1e-6;
    if (now - lastPlayed[index] < MinGap - Slack) return;
    lastPlayed[index] = now;
    ++counts[index];
    // A full queue means the device has stalled; one effect fewer is the right loss.
    if (output && !muted) output->Request(sound);
}

int Audio::PlayedInAll() const {
    return std::accumulate(counts.begin(), counts.end(), 0);
}

void Audio::SetMuted(bool value) {
    muted = value;
    if (output) output->SetMuted(value);
}

void Audio::Connect(std::shared_ptr<AudioOutput> device) {
    output = std::move(device);
    if (output) output->SetMuted(muted);
}

}  // namespace crumb
