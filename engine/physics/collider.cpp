/*
 * Answers ray casts against boxes, spheres and capsules. Collider::Raycast moves the ray into the
 * object's local space with the shape's centre at the origin, and the shape's IntersectLocal
 * returns the ray parameter of the entry point. That parameter is then applied to the world ray to
 * get the point and distance.
 */
#include "engine/physics/collider.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace engine {

namespace {

// Smallest t >= 0 with |o + t d|^2 = r^2 (sphere at the origin).
bool HitSphere(Vector3 o, Vector3 d, float r, float& t) {
    // Solves a t^2 + 2b t + c = 0, the halved b cancelling the usual 4 and 2. For o = (0,0,-3), d
    // = (0,0,2), r = 1: a = 4, b = -6, c = 8, disc = 4, so t0 = 1 and t1 = 2.
    const float a = Vector3::Dot(d, d);
    if (a == 0.f) return false;
    const float b = Vector3::Dot(o, d);
    const float c = Vector3::Dot(o, o) - r * r;
    const float disc = b * b - a * c;
    if (disc < 0.f) return false;
    const float s = std::sqrt(disc);
    float t0 = (-b - s) / a;
    const float t1 = (-b + s) / a;
    // Both crossings lie behind the origin.
    if (t1 < 0.f) return false;
    t = t0 >= 0.f ? t0 : 0.f;  // an origin inside the shape hits at once
    return true;
}

}  // namespace

bool Collider::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const {
    const Transform* tr = transform();
    if (!tr) return false;
    const Matrix4x4 toLocal = tr->worldToLocalMatrix();
    // The direction must not be normalised here, or t would no longer fit the world ray. At scale
    // 2, world direction (1,0,0) becomes (0.5,0,0).
    const Ray local{toLocal.MultiplyPoint(ray.origin) - center, toLocal.MultiplyVector(ray.direction)};
    float t = 0.f;
    if (!IntersectLocal(local, t)) return false;
    // t is a parameter of the ray, the same in both spaces for an affine map.
    const Vector3 point = ray.origin + ray.direction * t;
    // Measured rather than taken from t, since the direction may have any length.
    const float distance = (point - ray.origin).magnitude();
    if (distance > maxDistance) return false;
    hit.collider = const_cast<Collider*>(this);
    hit.point = point;
    hit.distance = distance;
    return true;
}

// Clips the ray against the three pairs of faces and keeps the overlap. tMin starts at 0, so an
// origin inside hits at once and a box behind is missed.
bool BoxCollider::IntersectLocal(const Ray& r, float& t) const {
    float tMin = 0.f;
    float tMax = std::numeric_limits<float>::infinity();
    for (int axis = 0; axis < 3; ++axis) {
        const float half = std::abs(size[axis]) * 0.5f;
        const float o = r.origin[axis];
        const float d = r.direction[axis];
        // A ray parallel to these faces never crosses them, and dividing by zero could give NaN.
        if (d == 0.f) {
            if (o < -half || o > half) return false;
            continue;
        }
        float t0 = (-half - o) / d;
        float t1 = (half - o) / d;
        if (t0 > t1) std::swap(t0, t1);
        tMin = std::max(tMin, t0);
        tMax = std::min(tMax, t1);
        if (tMin > tMax) return false;
    }
    t = tMin;
    return true;
}

bool SphereCollider::IntersectLocal(const Ray& r, float& t) const { return HitSphere(r.origin, r.direction, radius, t); }

bool CapsuleCollider::IntersectLocal(const Ray& r, float& t) const {
    const int axis = std::clamp(direction, 0, 2);
    // Height 2 and radius 0.5 leave 0.5; a height below the diameter leaves 0, a plain sphere.
    const float half = std::max(height * 0.5f - radius, 0.f);  // half length of the straight part
    float best = std::numeric_limits<float>::infinity();
    // The straight part: a cylinder around the axis.
    Vector3 o = r.origin;
    Vector3 d = r.direction;
    // Dropping the axis components reduces the cylinder to a circle test while t still fits the
    // full ray.
    o[axis] = 0.f;
    d[axis] = 0.f;
    float tc = 0.f;
    if (HitSphere(o, d, radius, tc)) {
        // The cylinder tested is endless, so hits beyond the straight part are left to the end
        // spheres.
        const float along = r.origin[axis] + r.direction[axis] * tc;
        if (std::abs(along) <= half) best = tc;
    }
    // The two end spheres.
    for (float end : {-half, half}) {
        Vector3 c;
        c[axis] = end;
        float ts = 0.f;
        if (HitSphere(r.origin - c, r.direction, radius, ts)) best = std::min(best, ts);
    }
    if (!std::isfinite(best)) return false;
    t = best;
    return true;
}

}  // namespace engine
