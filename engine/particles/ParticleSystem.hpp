#pragma once
// A simple CPU particle emitter: a play/stop switch, a duration that loops or ends, and
// particles with a position, velocity, size and colour kept in a fixed array for the renderer.

#include <array>
#include <cstddef>
#include <span>

#include "engine/math/Math.hpp"
#include "engine/scene/Component.hpp"

namespace crumb {

struct Particle {
    Vector3 Position;  // world space
    Vector3 Velocity;
    float Age = 0.0f;
    float Lifetime = 1.0f;
    float Size = 1.0f;
    Color Tint;
};

class ParticleSystem : public Component {
public:
    static constexpr size_t Capacity = 128;

    // One cycle of emission, in seconds; a system that does not loop stops after one.
    float Duration = 1.0f;
    bool Loop = true;
    // Plays each time the object becomes active (a pooled effect replays on every hand-out).
    bool PlayOnAwake = true;
    float EmissionRate = 10.0f;  // particles per second
    float StartLifetime = 1.0f;
    float StartSpeed = 1.0f;
    float StartSize = 0.2f;
    Color StartColor = Color::White();
    // Particles leave along the object's up axis, spread within this cone angle (degrees).
    float SpreadAngle = 25.0f;
    // Multiple of the world's gravity (9.81 m/s² down) acting on the particles.
    float GravityModifier = 0.0f;

    template <class V>
    void Reflect(V& v) {
        v("Duration", Duration);
        v("Loop", Loop);
        v("PlayOnAwake", PlayOnAwake);
        v("EmissionRate", EmissionRate);
        v("StartLifetime", StartLifetime);
        v("StartSpeed", StartSpeed);
        v("StartSize", StartSize);
        v("StartColor", StartColor);
        v("SpreadAngle", SpreadAngle);
        v("GravityModifier", GravityModifier);
    }

    void OnEnable() override;
    // Stops and clears: a deactivated effect shows nothing when it comes back.
    void OnDisable() override;
    void OnUpdate() override;

    // Starts a new cycle, or resumes emission; an already playing system goes on as it is.
    void Play();
    // Ends emission; live particles fade out unless `clear`.
    void Stop(bool clear = false);
    void Clear() { count = 0; }
    bool IsPlaying() const { return playing; }
    // Playing or still showing particles.
    bool IsAlive() const { return playing || count > 0; }
    // Seconds into the current cycle.
    float Time() const { return time; }
    // Emits `amount` particles at once, playing or not.
    void Emit(size_t amount);

    std::span<const Particle> Particles() const { return {particles.data(), count}; }

    // Moves the system on by `deltaTime`: emits, ages and moves particles.
    void Simulate(float deltaTime);

private:
    void EmitOne();
    void Age(float deltaTime);

    std::array<Particle, Capacity> particles;
    size_t count = 0;
    bool playing = false;
    float time = 0.0f;
    float emitDebt = 0.0f;  // particles owed to the rate, carried between frames
};

}  // namespace crumb
