/*
 * Appends primitives to a Part and then derives the data that skinning, normal mapping and
 * blendshapes need. Ellipsoids, tubes and boxes all reduce to AddGrid, which samples a position
 * function, writes position, normal and UV, calls Skin for the vertex and finally emits triangles.
 * The sub-mesh and the skinning source are state for whatever is added next, so they are set
 * before a primitive. Blendshapes cover the vertices present at the call, so they follow the last
 * primitive. Finish goes last, as it reads the complete triangles, UVs and bone list.
 */
#include "tools/sample-content/detail/geometry.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <glm/gtc/matrix_transform.hpp>

namespace sample_content::detail {

namespace {

constexpr float kPi = 3.14159265f;

// Projects p onto the line and clamps to the segment, so a point past an end measures to that end.
// When a equals b the result is the plain distance to a.
float SegmentDistance(glm::vec3 p, glm::vec3 a, glm::vec3 b) {
    const glm::vec3 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    const float t = len2 > 0 ? std::clamp(glm::dot(p - a, ab) / len2, 0.f, 1.f) : 0.f;
    return glm::length(p - (a + ab * t));
}

glm::vec3 SafeNormalize(glm::vec3 v, glm::vec3 fallback) {
    const float len = glm::length(v);
    return len > 1e-12f ? v / len : fallback;
}

}  // namespace

UvMap RectUv(glm::vec2 lower, glm::vec2 upper) {
    return [lower, upper](const glm::vec3&, const glm::vec2& st) { return lower + (upper - lower) * st; };
}

// Computes (1 - x * x) squared with x = distance / radius. Its slope is 0 at the centre and at the
// rim, so a displacement scaled by it leaves no crease. Half way out the result is 0.75 * 0.75 =
// 0.5625.
float Falloff(float distance, float radius) {
    if (radius <= 0 || distance >= radius) return 0.f;
    const float x = distance / radius;
    const float s = 1.f - x * x;
    return s * s;
}

// Averages over shared indices, not shared positions: the duplicates along a UV seam or a box edge
// keep separate normals. Face normals are summed unnormalised, at twice the triangle's area, which
// gives the larger triangles more pull.
std::vector<glm::vec3> SmoothNormals(const std::vector<glm::vec3>& positions, const std::vector<SubMesh>& subMeshes) {
    std::vector<glm::vec3> n(positions.size(), glm::vec3(0.f));
    for (const SubMesh& sm : subMeshes) {
        for (std::size_t i = 0; i + 2 < sm.triangles.size(); i += 3) {
            const auto a = sm.triangles[i], b = sm.triangles[i + 1], c = sm.triangles[i + 2];
            // Clockwise front faces in a left-handed space: (b - a) x (c - a) points out.
            const glm::vec3 face = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);
            n[a] += face;
            n[b] += face;
            n[c] += face;
        }
    }
    for (auto& v : n) v = SafeNormalize(v, glm::vec3(0, 1, 0));
    return n;
}

MeshBuilder::MeshBuilder(Part& part, const Skeleton& skeleton) : part_(part), skeleton_(skeleton) {}

void MeshBuilder::SetSkinBones(std::vector<std::string> bones) {
    skinBones_ = std::move(bones);
    skinFunction_ = nullptr;
}

void MeshBuilder::SetSkinFunction(SkinFunction skin) {
    skinBones_.clear();
    skinFunction_ = std::move(skin);
}

void MeshBuilder::SetSubMesh(int index, const std::string& material) {
    if (static_cast<int>(part_.subMeshes.size()) <= index) part_.subMeshes.resize(index + 1);
    part_.subMeshes[index].material = material;
    subMesh_ = index;
}

// Finds the bone or appends it. Slots must never be reordered: stored weights refer to them, and
// Finish builds the bind poses in the same order.
int MeshBuilder::BoneSlot(const std::string& name) {
    for (std::size_t i = 0; i < part_.bones.size(); ++i)
        if (part_.bones[i] == name) return static_cast<int>(i);
    part_.bones.push_back(name);
    return static_cast<int>(part_.bones.size() - 1);
}

// Appends one entry to the weights, which therefore line up with the positions only if skinning is
// on for all primitives of a part or for none.
void MeshBuilder::Skin(const glm::vec3& p) {
    if (skinBones_.empty() && !skinFunction_) return;
    struct Candidate {
        int slot;
        float score;
    };
    std::vector<Candidate> candidates;
    if (skinFunction_) {
        for (const auto& [bone, weight] : skinFunction_(p))
            if (weight > 0) candidates.push_back({BoneSlot(bone), weight});
    }
    for (const std::string& entry : skinBones_) {
        // An entry is "bone" or "bone>end". Without the arrow the bone counts as a point; with it,
        // distance is measured to the segment, but the weight still goes to the first bone.
        // Unknown first bones are skipped.
        const auto arrow = entry.find('>');
        const std::string from = entry.substr(0, arrow);
        const int a = skeleton_.Find(from);
        if (a < 0) continue;
        glm::vec3 pa = skeleton_.WorldPosition(a), pb = pa;
        if (arrow != std::string::npos) {
            const int b = skeleton_.Find(entry.substr(arrow + 1));
            if (b >= 0) pb = skeleton_.WorldPosition(b);
        }
        const float d = SegmentDistance(p, pa, pb);
        // Scores fall with about the fourth power of distance, which keeps blends narrow:
        // distances 0.1 and 0.2 end up with weights of about 0.94 and 0.06. The small term keeps
        // the score finite on the bone itself.
        const float q = d * d + 1e-6f;
        candidates.push_back({BoneSlot(from), 1.f / (q * q)});
    }
    // An empty list would make total 0 and the division below meaningless.
    if (candidates.empty()) candidates.push_back({BoneSlot("Bip001"), 1.f});
    // Stable order: by score, ties by slot, so equal inputs give equal weights.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& x, const Candidate& y) {
        return x.score != y.score ? x.score > y.score : x.slot < y.slot;
    });
    BoneWeight w;
    const std::size_t n = std::min<std::size_t>(4, candidates.size());
    float total = 0;
    for (std::size_t i = 0; i < n; ++i) total += candidates[i].score;
    float sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        w.bone[i] = candidates[i].slot;
        w.weight[i] = candidates[i].score / total;
        // Tiny influences only cost time in skinning.
        if (w.weight[i] < 0.01f) w.weight[i] = 0;
        sum += w.weight[i];
    }
    // Restores a sum of 1 after the cut above. The sum cannot be 0, because the largest of at most
    // four shares is at least 0.25.
    for (std::size_t i = 0; i < n; ++i) w.weight[i] /= sum;
    for (std::size_t i = n; i < 4; ++i) w.bone[i] = w.bone[0];
    part_.weights.push_back(w);
}

void MeshBuilder::Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    auto& t = part_.subMeshes.at(subMesh_).triangles;
    t.push_back(a);
    t.push_back(b);
    t.push_back(c);
}

void MeshBuilder::AddGrid(int rows, int cols, const std::function<glm::vec3(float, float)>& at, const UvMap& uv,
                          bool flip) {
    if (part_.subMeshes.empty()) SetSubMesh(0, "");
    const auto base = static_cast<std::uint32_t>(part_.positions.size());
    for (int r = 0; r < rows; ++r) {
        const float t = rows > 1 ? static_cast<float>(r) / (rows - 1) : 0.f;
        for (int c = 0; c < cols; ++c) {
            const float s = cols > 1 ? static_cast<float>(c) / (cols - 1) : 0.f;
            const glm::vec3 p = at(s, t);
            // Normal from central differences of the parameterisation.
            const float e = 1e-3f;
            const glm::vec3 ds = at(std::min(s + e, 1.f), t) - at(std::max(s - e, 0.f), t);
            const glm::vec3 dt = at(s, std::min(t + e, 1.f)) - at(s, std::max(t - e, 0.f));
            glm::vec3 n = glm::cross(dt, ds);
            if (flip) n = -n;
            part_.positions.push_back(p);
            part_.normals.push_back(SafeNormalize(n, glm::vec3(0, 0, 1)));
            part_.uvs.push_back(uv(p, {s, t}));
            Skin(p);
        }
    }
    for (int r = 0; r + 1 < rows; ++r) {
        for (int c = 0; c + 1 < cols; ++c) {
            const std::uint32_t i00 = base + r * cols + c, i01 = i00 + 1, i10 = i00 + cols, i11 = i10 + 1;
            // The order i00, i10, i11 steps along t and then s, so the face normal is dt x ds,
            // like the vertex normal above. `flip` has to turn both, or lighting and culling would
            // disagree.
            if (!flip) {
                Triangle(i00, i10, i11);
                Triangle(i00, i11, i01);
            } else {
                Triangle(i00, i11, i10);
                Triangle(i00, i01, i11);
            }
        }
    }
}

void MeshBuilder::AddEllipsoid(glm::vec3 center, glm::vec3 radii, int rings, int segments, const UvMap& uv,
                               float thetaMax) {
    // s runs around (longitude, starting at -z so the seam is at the back), t from top to bottom.
    auto at = [=](float s, float t) {
        const float theta = t * thetaMax;
        const float phi = s * 2 * kPi;
        const glm::vec3 unit(-std::sin(theta) * std::sin(phi), std::cos(theta), -std::sin(theta) * std::cos(phi));
        return center + unit * radii;
    };
    // Remembers where this primitive starts, so that the loop below leaves the normals of earlier
    // ones alone.
    const auto base = part_.positions.size();
    AddGrid(rings + 1, segments + 1, at, uv, false);
    // Analytic normals: the grid's derivative vanishes at the poles.
    for (std::size_t i = base; i < part_.positions.size(); ++i) {
        // This is the gradient of the ellipsoid equation, so no radius may be 0. With radii (2, 1,
        // 1) the surface point (1.41, 0.71, 0) gives (0.35, 0.71, 0), leaning towards the flat
        // side.
        const glm::vec3 d = (part_.positions[i] - center) / (radii * radii);
        part_.normals[i] = SafeNormalize(d, glm::vec3(0, 1, 0));
    }
}

void MeshBuilder::AddTube(glm::vec3 a, glm::vec3 b, float ra, float rb, int segments, int rings, const UvMap& uv,
                          float flatten, bool caps) {
    const glm::vec3 axis = SafeNormalize(b - a, glm::vec3(0, 1, 0));
    // A frame around the axis with `side` kept as close to +z as possible.
    glm::vec3 ref = std::abs(axis.z) < 0.9f ? glm::vec3(0, 0, 1) : glm::vec3(1, 0, 0);
    // Removes the part of ref along the axis. If ref were nearly parallel to it, almost nothing
    // would remain to normalise, hence the switch to x above.
    const glm::vec3 side = glm::normalize(ref - axis * glm::dot(ref, axis));
    const glm::vec3 other = glm::cross(axis, side);
    const float length = glm::length(b - a);
    // t: 0..1 along the tube; caps as extra rings that close to the axis.
    auto at = [=](float s, float t) {
        const float phi = s * 2 * kPi;
        float along = t, radius = ra + (rb - ra) * t;
        const float capShare = caps ? 0.12f : 0.f;
        if (caps) {
            // The first and last 12 percent of t form the domes; the middle is stretched back to
            // 0..1. At t = 0.06, k is 0.5, so the radius is 0.71 ra and the ring sits 0.42 ra
            // before a. Rows are even in t, so with eight rings or fewer only the tip row falls
            // inside a dome.
            const float inner = (t - capShare) / (1 - 2 * capShare);
            if (t < capShare) {
                const float k = t / capShare;  // 0 at the pole
                radius = ra * std::sin(k * kPi / 2);
                along = -ra / std::max(length, 1e-6f) * 0.6f * std::cos(k * kPi / 2);
            } else if (t > 1 - capShare) {
                const float k = (1 - t) / capShare;
                radius = rb * std::sin(k * kPi / 2);
                along = 1 + rb / std::max(length, 1e-6f) * 0.6f * std::cos(k * kPi / 2);
            } else {
                along = inner;
                radius = ra + (rb - ra) * inner;
            }
        }
        const glm::vec3 ring = side * (std::cos(phi) * radius * flatten) + other * (std::sin(phi) * radius);
        return a + (b - a) * along + ring;
    };
    const auto base = part_.positions.size();
    // axis x other equals -side, so unflipped normals would point into the tube.
    AddGrid(rings + 1, segments + 1, at, uv, true);
    if (caps) {
        // The cap tips collapse to a point, where the grid gives no normal.
        const std::size_t cols = segments + 1;
        for (std::size_t c = 0; c < cols; ++c) {
            part_.normals[base + c] = -axis;
            part_.normals[base + rings * cols + c] = axis;
        }
    }
}

// Each face has its own four vertices, which keeps normals flat and edges hard: 24 vertices and 12
// triangles in total.
void MeshBuilder::AddBox(glm::vec3 center, glm::vec3 h, const UvMap& uv) {
    struct Face {
        glm::vec3 normal, u, v;
    };
    const Face faces[6] = {
        {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
    };
    for (const Face& f : faces) {
        auto at = [&](float s, float t) {
            const glm::vec3 local = f.normal + f.u * (s * 2 - 1) + f.v * (t * 2 - 1);
            return center + local * h;
        };
        // v x u == normal for every face above: the grid's unflipped facing.
        AddGrid(2, 2, at, uv, false);
    }
}

void MeshBuilder::AddBlendShape(const std::string& name, const Displacement& move) {
    BlendShape shape;
    shape.name = name;
    std::vector<glm::vec3> moved = part_.positions;
    shape.deltaPositions.resize(moved.size());
    for (std::size_t i = 0; i < moved.size(); ++i) {
        shape.deltaPositions[i] = move(part_.positions[i], static_cast<int>(i));
        moved[i] += shape.deltaPositions[i];
    }
    // Both sets are recomputed from triangles, because the stored normals may be analytic or flat.
    // Comparing like with like leaves only the change caused by the move.
    const auto rest = SmoothNormals(part_.positions, part_.subMeshes);
    const auto after = SmoothNormals(moved, part_.subMeshes);
    shape.deltaNormals.resize(moved.size());
    // An unmoved vertex keeps a zero delta even where a neighbour's move tilts a triangle they
    // share.
    for (std::size_t i = 0; i < moved.size(); ++i)
        shape.deltaNormals[i] = glm::length(shape.deltaPositions[i]) > 0 ? after[i] - rest[i] : glm::vec3(0.f);
    part_.blendShapes.push_back(std::move(shape));
}

void MeshBuilder::Finish() {
    const std::size_t n = part_.positions.size();
    std::vector<glm::vec3> tan(n, glm::vec3(0.f)), bit(n, glm::vec3(0.f));
    for (const SubMesh& sm : part_.subMeshes) {
        for (std::size_t i = 0; i + 2 < sm.triangles.size(); i += 3) {
            const auto a = sm.triangles[i], b = sm.triangles[i + 1], c = sm.triangles[i + 2];
            const glm::vec3 e1 = part_.positions[b] - part_.positions[a], e2 = part_.positions[c] - part_.positions[a];
            const glm::vec2 d1 = part_.uvs[b] - part_.uvs[a], d2 = part_.uvs[c] - part_.uvs[a];
            // Solves e1 = d1.x * T + d1.y * B, and likewise for e2. A triangle without UV area has
            // no tangent direction and is skipped.
            const float det = d1.x * d2.y - d2.x * d1.y;
            if (std::abs(det) < 1e-12f) continue;
            const float r = 1.f / det;
            const glm::vec3 t = (e1 * d2.y - e2 * d1.y) * r;
            const glm::vec3 bt = (e2 * d1.x - e1 * d2.x) * r;
            for (auto k : {a, b, c}) {
                tan[k] += t;
                bit[k] += bt;
            }
        }
    }
    part_.tangents.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const glm::vec3 nn = part_.normals[i];
        glm::vec3 t = tan[i] - nn * glm::dot(nn, tan[i]);
        const glm::vec3 fallback = std::abs(nn.x) < 0.9f ? glm::normalize(glm::cross(glm::vec3(1, 0, 0), nn))
                                                         : glm::normalize(glm::cross(glm::vec3(0, 1, 0), nn));
        t = SafeNormalize(t, fallback);
        // Left-handed space: the bitangent is cross(t, n) scaled by w.
        const float w = glm::dot(glm::cross(t, nn), bit[i]) < 0 ? -1.f : 1.f;
        part_.tangents[i] = glm::vec4(t, w);
    }
    part_.bindPoses.clear();
    for (const std::string& bone : part_.bones) {
        const int index = skeleton_.Find(bone);
        const glm::vec3 p = index >= 0 ? skeleton_.WorldPosition(index) : glm::vec3(0.f);
        // Inverse of a pure translation, which fits a rest pose without bone rotations: for a bone
        // at height 1, a vertex at height 1.2 becomes 0.2 in bone space.
        part_.bindPoses.push_back(glm::translate(glm::mat4(1.f), -p));
    }
    if (!part_.bones.empty() && part_.rootBone.empty()) part_.rootBone = part_.bones.front();
}

}  // namespace sample_content::detail
