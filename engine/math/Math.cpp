#include "engine/math/Math.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

namespace crumb {
namespace {

glm::quat ToGlm(Quaternion q) {
    return glm::quat(q.w, q.x, q.y, q.z);
}
Quaternion FromGlm(const glm::quat& q) {
    return {q.x, q.y, q.z, q.w};
}
glm::vec3 ToGlm(Vector3 v) {
    return {v.x, v.y, v.z};
}

float WrapDegrees(float deg) {
    float r = Mathf::Repeat(deg, 360.0f);
    // Rounding can leave a hair below 360 that prints as 360; and -0 should read as 0.
    return (r >= 359.99995f || r == 0.0f) ? 0.0f : r;
}

// The turn about an axis that is unit already.
Quaternion TurnAbout(float angleDeg, Vector3 axis) {
    float half = angleDeg * Mathf::Deg2Rad * 0.5f;
    // Most Euler turns leave two of their three angles at zero; the sine of a zero is that
    // zero, sign and all, and its cosine is 1, so the turn comes out the same without them.
    if (half == 0.0f) return {axis.x * half, axis.y * half, axis.z * half, 1.0f};
    float s = std::sin(half);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
}

bool IsPositiveZero(float v) {
    return std::bit_cast<uint32_t>(v) == 0;
}

// A rotation about one of the three axes alone (a limb's swing, a heading), the other two
// angles +0: the Euler product of the three turns comes to the one turn's own sine and cosine
// with +0 elsewhere. In that product every term a +0 turn brings is a zero of some sign added
// to a nonzero sine or cosine (which it leaves as it is) or to other zeros, and with round to
// nearest those sums come to +0 whatever their signs. A sine or cosine that is zero or not a
// number is left to the product itself.
std::optional<Quaternion> SingleAxisEuler(float xDeg, float yDeg, float zDeg) {
    int axis;
    float angle;
    if (IsPositiveZero(yDeg) && IsPositiveZero(zDeg)) {
        axis = 0, angle = xDeg;
    } else if (IsPositiveZero(xDeg) && IsPositiveZero(zDeg)) {
        axis = 1, angle = yDeg;
    } else if (IsPositiveZero(xDeg) && IsPositiveZero(yDeg)) {
        axis = 2, angle = zDeg;
    } else {
        return std::nullopt;
    }
    const float half = angle * Mathf::Deg2Rad * 0.5f;
    if (half == 0.0f) return std::nullopt;
    const float s = std::sin(half), c = std::cos(half);
    if (!(std::fabs(s) > 0.0f && std::fabs(c) > 0.0f)) return std::nullopt;
    switch (axis) {
        case 0:
            return Quaternion{s, 0.0f, 0.0f, c};
        case 1:
            return Quaternion{0.0f, s, 0.0f, c};
        default:
            return Quaternion{0.0f, 0.0f, s, c};
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<Color> ParseColor(std::string_view text) {
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return std::nullopt;
    float channels[4] = {1, 1, 1, 1};
    for (size_t i = 1; i < text.size(); i += 2) {
        const int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        channels[i / 2] = static_cast<float>(high * 16 + low) / 255.0f;
    }
    return Color{channels[0], channels[1], channels[2], channels[3]};
}

float Mathf::SmoothDamp(float current, float target, float& velocity, float smoothTime,
                        float deltaTime, float maxSpeed) {
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float maxChange = maxSpeed * smoothTime;
    const float change = Clamp(current - target, -maxChange, maxChange);
    const float clampedTarget = current - change;
    const float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * decay;
    float result = clampedTarget + (change + temp) * decay;
    // Never overshoot the original target.
    if ((target - current > 0.0f) == (result > target)) {
        result = target;
        velocity = deltaTime > 0 ? (result - target) / deltaTime : 0.0f;
    }
    return result;
}

Vector3 Vector3::MoveTowards(Vector3 current, Vector3 target, float maxDistance) {
    Vector3 delta = target - current;
    float distance = delta.Magnitude();
    if (distance <= maxDistance || distance < Mathf::Epsilon) return target;
    return current + delta / distance * maxDistance;
}

Vector3 Vector3::ProjectOnPlane(Vector3 v, Vector3 planeNormal) {
    float sqr = planeNormal.SqrMagnitude();
    if (sqr < Mathf::Epsilon) return v;
    return v - planeNormal * (Dot(v, planeNormal) / sqr);
}

float Vector3::Angle(Vector3 from, Vector3 to) {
    float denominator = std::sqrt(from.SqrMagnitude() * to.SqrMagnitude());
    if (denominator < 1e-15f) return 0.0f;
    float cosine = Mathf::Clamp(Dot(from, to) / denominator, -1.0f, 1.0f);
    return std::acos(cosine) * Mathf::Rad2Deg;
}

Quaternion Quaternion::Euler(float xDeg, float yDeg, float zDeg) {
    if (const auto single = SingleAxisEuler(xDeg, yDeg, zDeg)) return *single;
    Quaternion qx = TurnAbout(xDeg, Vector3::Right());
    Quaternion qy = TurnAbout(yDeg, Vector3::Up());
    Quaternion qz = TurnAbout(zDeg, Vector3::Forward());
    return qy * qx * qz;
}

Quaternion Quaternion::AngleAxis(float angleDeg, Vector3 axis) {
    Vector3 n = axis.Normalized();
    if (n.SqrMagnitude() < Mathf::Epsilon) return Identity();
    return TurnAbout(angleDeg, n);
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
    Vector3 f = forward.Normalized();
    if (f.SqrMagnitude() < Mathf::Epsilon) return Identity();
    Vector3 r = Vector3::Cross(up, f);
    if (r.SqrMagnitude() < Mathf::Epsilon) {
        // Looking straight along `up`: any right vector perpendicular to forward will do.
        return FromToRotation(Vector3::Forward(), f);
    }
    r = r.Normalized();
    Vector3 u = Vector3::Cross(f, r);
    // Columns of the rotation matrix are the images of right, up and forward.
    glm::mat3 m(ToGlm(r), ToGlm(u), ToGlm(f));
    const glm::quat q = glm::quat_cast(m);
    // glm::normalize divides by the root of this; a unit one it would leave as it is.
    return FromGlm(glm::dot(q, q) == 1.0f ? q : glm::normalize(q));
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
    return FromGlm(glm::rotation(glm::normalize(ToGlm(from)), glm::normalize(ToGlm(to))));
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
    return FromGlm(glm::slerp(ToGlm(a), ToGlm(b), Mathf::Clamp01(t)));
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
    float d = std::min(std::fabs(Dot(a.Normalized(), b.Normalized())), 1.0f);
    return d > 1.0f - 1e-7f ? 0.0f : std::acos(d) * 2.0f * Mathf::Rad2Deg;
}

Quaternion Quaternion::RotateTowards(Quaternion from, Quaternion to, float maxDegrees) {
    float angle = Angle(from, to);
    if (angle <= maxDegrees || angle == 0.0f) return to;
    return Slerp(from, to, maxDegrees / angle);
}

Vector3 Quaternion::EulerAngles() const {
    // Matrix of qy * qx * qz: m12 = -sin x, (m02, m22) ~ (sin y, cos y), (m10, m11) ~ (sin z, cos
    // z).
    glm::mat3 m = glm::mat3_cast(ToGlm(Normalized()));  // column-major: m[col][row]
    auto at = [&](int row, int col) { return m[col][row]; };
    float sinX = Mathf::Clamp(-at(1, 2), -1.0f, 1.0f);
    float xRad = std::asin(sinX);
    float yRad, zRad;
    if (std::fabs(sinX) < 0.99999f) {
        yRad = std::atan2(at(0, 2), at(2, 2));
        zRad = std::atan2(at(1, 0), at(1, 1));
    } else {  // gimbal lock: fold the roll into the yaw
        yRad = std::atan2(-at(2, 0), at(0, 0));
        zRad = 0.0f;
    }
    return {WrapDegrees(xRad * Mathf::Rad2Deg), WrapDegrees(yRad * Mathf::Rad2Deg),
            WrapDegrees(zRad * Mathf::Rad2Deg)};
}

}  // namespace crumb
