/*
 * Runs a particle emitter on the CPU, one step per frame. OnUpdate hands the frame time to
 * Simulate, which ages the live particles first, then advances the cycle clock and pays out new
 * ones through EmitOne. The live particles fill the front of a fixed array, and count marks where
 * they end. Stopping ends emission only, so ageing goes on until the last particle expires, unless
 * a clear empties the array.
 */
#include "engine/particles/ParticleSystem.hpp"

#include "engine/scene/Scene.hpp"

namespace crumb {

namespace {
constexpr Vector3 Gravity{0.0f, -9.81f, 0.0f};
}

void ParticleSystem::OnEnable() {
    if (PlayOnAwake) Play();
}

void ParticleSystem::OnDisable() {
    Stop(true);
}

void ParticleSystem::OnUpdate() {
    Simulate(GetTime().DeltaTime());
}

void ParticleSystem::Play() {
    if (playing) return;
    playing = true;
    time = 0.0f;
    emitDebt = 0.0f;
}

void ParticleSystem::Stop(bool clear) {
    playing = false;
    if (clear) Clear();
}

void ParticleSystem::Emit(size_t amount) {
    for (size_t i = 0; i < amount; ++i)
        EmitOne();
}

void ParticleSystem::EmitOne() {
    // A full array drops the new particle rather than the old ones, so trails stay even.
    if (count == Capacity) return;
    Random& random = GetRandom();
    const Transform& t = GetTransform();
    // The right-hand factor acts first: tilt by up to half the cone, then spin about up. A
    // SpreadAngle of 25 tilts at most 12.5 degrees.
    const Quaternion spread =
        Quaternion::AngleAxis(random.Range(0.0f, 360.0f), Vector3::Up()) *
        Quaternion::AngleAxis(random.Range(0.0f, SpreadAngle * 0.5f), Vector3::Right());
    const Vector3 direction = t.Rotation() * (spread * Vector3::Up());
    particles[count++] = {t.Position(), direction * StartSpeed, 0.0f, StartLifetime, StartSize,
                          StartColor};
}

void ParticleSystem::Simulate(float deltaTime) {
    if (deltaTime <= 0.0f) return;
    // Runs before emission, so a new particle is first drawn at age zero, and before the playing
    // check, so a stopped system still fades.
    Age(deltaTime);
    if (!playing) return;
    // Emit only for the part of the frame that lies inside the cycle.
    float emitting = deltaTime;
    time += deltaTime;
    if (time >= Duration) {
        if (Loop) {
            time = Mathf::Repeat(time, Duration);
        } else {
            // With Duration 1, time 0.9 and a 0.3 s step, time reaches 1.2 and only 0.1 s emits.
            emitting -= time - Duration;
            time = Duration;
            playing = false;
        }
    }
    // At 10 per second, a 0.05 s frame adds 0.5, so every second frame emits one.
    emitDebt += EmissionRate * emitting;
    while (emitDebt >= 1.0f) {
        EmitOne();
        emitDebt -= 1.0f;
    }
}

void ParticleSystem::Age(float deltaTime) {
    const Vector3 pull = Gravity * (GravityModifier * deltaTime);
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        Particle p = particles[i];
        p.Age += deltaTime;
        if (p.Age >= p.Lifetime) continue;
        p.Velocity += pull;
        p.Position += p.Velocity * deltaTime;
        // Survivors slide down over expired ones, keeping their order; kept never passes i, so no
        // unread particle is overwritten.
        particles[kept++] = p;
    }
    count = kept;
}

}  // namespace crumb
