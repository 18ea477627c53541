/*
 * Paints skin, eye, hair and makeup images pixel by pixel from formulas. The face painters turn a
 * texel into head-bone space with FaceFrame and measure it against bone positions, so brows,
 * cheeks and lips follow the skeleton. BuildMakeupTextures collects the makeup set and reuses the
 * same brow, lip, eye and lash code; its decals work in face-texture pixels from their own centre.
 * Noise comes from Hash01, a pure function of its arguments, so the same input gives the same
 * pixels.
 */
#include "tools/sample-content/textures.h"

#include <algorithm>
#include <cmath>

#include "tools/sample-content/role_template.h"
#include "tools/sample-content/skeleton.h"

namespace sample_content {

namespace {

std::uint8_t Byte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }

void Put(Image& im, int x, int y, glm::vec4 c) {
    std::uint8_t* p = im.at(x, y);
    p[0] = Byte(c.r);
    p[1] = Byte(c.g);
    p[2] = Byte(c.b);
    p[3] = Byte(c.a);
}

// Takes the squared distance, which spares callers a root; 1 at the centre, about 0.37 one radius
// away.
float Gauss(float d2, float radius) { return std::exp(-d2 / (radius * radius)); }

// The edges may be given in falling order, which turns the ramp round: Smooth(0.27, 0.25, r) is 1
// up to 0.25, 0.5 at 0.26 and 0 from 0.27. They must differ, since their difference is the
// divisor.
float Smooth(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.f, 1.f);
    return t * t * (3 - 2 * t);
}

// The face texture's mapping back to the head: texel -> (x, y) of the head
// bone's space, the inverse of FaceUv.
struct FaceFrame {
    float ku = 1, u0 = 0.5f, vEye = 0.35f, eyeX = 0.03f, eyeY = 0.1f;
    // Fits the mapping from the two eye centres: their gap in texture widths over their gap in
    // metres gives ku, so eyes 0.06 m and 0.3 widths apart would give 5. The left eye bone stands
    // for both, which presumes a face symmetric about x = 0 and an eye off that axis.
    explicit FaceFrame(Kind kind, const Skeleton& s) {
        const glm::vec3 eyeL = s.bones[s.Find("zuoyan")].localPosition;
        const glm::vec2 pl = EyePixel(kind, true) / float(kFaceTextureSize);
        const glm::vec2 pr = EyePixel(kind, false) / float(kFaceTextureSize);
        ku = (pl.x - pr.x) / (2 * std::abs(eyeL.x));
        u0 = (pl.x + pr.x) * 0.5f;
        vEye = (pl.y + pr.y) * 0.5f;
        eyeX = std::abs(eyeL.x);
        eyeY = eyeL.y;
    }
    // Half a texel is added to sample texel centres. Passing the size lets overlays at 512 line up
    // with the full face texture. Both axes are flipped: u grows towards smaller x, and v runs
    // down while y points up.
    glm::vec2 Local(int x, int y, int size) const {
        const float u = (x + 0.5f) / size, v = (y + 0.5f) / size;
        return {(u0 - u) / ku, eyeY - (v - vEye) / ku};
    }
};

glm::vec2 BoneXY(const Skeleton& s, const char* name) {
    const glm::vec3 p = s.bones[s.Find(name)].localPosition;
    return {p.x, p.y};
}

// Brow strength at a point of the face (head-bone space, metres).
float Brow(glm::vec2 p, glm::vec2 brow, float sx, float thickness) {
    const float dx = (p.x - brow.x) * sx;  // + towards the outer end
    if (std::abs(dx) > 0.022f) return 0;
    const float along = dx / 0.022f;
    // The arch rises 3 mm above the bone at the middle; the tilt term leaves the inner end 2 mm
    // above it and the outer end 2 mm below.
    const float arch = brow.y + 0.003f * (1 - along * along) - 0.002f * along;
    // Thins towards the outer end to 45% of the thickness: 2.1 mm becomes about 0.95 mm.
    const float half = thickness * (1 - 0.55f * std::max(0.f, along));
    const float d = std::abs(p.y - arch);
    return Smooth(half, half * 0.45f, d) * Smooth(1.f, 0.8f, std::abs(along));
}

struct LipShape {
    glm::vec2 center;
    float halfWidth, upper, lower;
    // 0 outside, 1 inside the lips; `line` near the parting.
    float Inside(glm::vec2 p) const {
        const float dx = (p.x - center.x) / halfWidth;
        // Stops before the root below turns negative or h reaches 0, which would make Smooth's
        // edges equal.
        if (std::abs(dx) >= 1) return 0;
        const float dy = p.y - center.y;
        // An ellipse, with the upper lip modulated into a bow: 0.9 of `upper` at the middle, about
        // 0.94 a third of the way out.
        const float h = (dy > 0 ? upper * (1 - 0.25f * std::cos(dx * 3.14159f * 1.5f) * 0.4f) : lower) *
                        std::sqrt(1 - dx * dx);
        return Smooth(h, h * 0.8f, std::abs(dy));
    }
    float Line(glm::vec2 p) const {
        const float dx = (p.x - center.x) / (halfWidth * 1.05f);
        if (std::abs(dx) >= 1) return 0;
        return Smooth(0.0011f, 0.f, std::abs(p.y - center.y)) * (1 - dx * dx);
    }
};

LipShape LipsOf(const Skeleton& s, Kind kind) {
    const glm::vec2 up = BoneXY(s, "shangchunzhong"), low = BoneXY(s, "xiachunzhong");
    const float y = (up.y + low.y) * 0.5f;
    return kind == Kind::Female ? LipShape{{0, y}, 0.022f, 0.0065f, 0.0078f} : LipShape{{0, y}, 0.023f, 0.0045f, 0.0058f};
}

}  // namespace

Image MakeImage(const std::string& name, int width, int height) {
    Image im;
    im.name = name;
    im.width = width;
    im.height = height;
    im.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
    return im;
}

Image WaterMarkImage() {
    constexpr int kSize = 128;
    Image im = MakeImage("WaterMark", kSize, kSize);
    // A ring from radius 52 to 62 about the point 63.5, midway between the centre pixels.
    const float c = (kSize - 1) / 2.f, outer = kSize / 2.f - 2, inner = outer - 10;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const float dx = x - c, dy = y - c, r = std::sqrt(dx * dx + dy * dy);
            // Distance to the nearer rim plus a half gives a one-pixel soft edge: 0.5 exactly on a
            // rim, 1 from half a pixel inside.
            float a = std::clamp(std::min(outer - r, r - inner) + 0.5f, 0.f, 1.f);
            // The triangle points right, its tip 32 px right of the centre.
            const float tx = dx + 10, half = (32 - tx) * 0.6f;
            // In dx the triangle spans -32 to 22: its half-height falls from 32.4 at the left to 0
            // where tx is 32. Taking the larger alpha joins it to the ring.
            if (tx > -22 && tx < 32 && std::abs(dy) < half) a = std::max(a, std::clamp(half - std::abs(dy), 0.f, 1.f));
            std::uint8_t* p = im.at(x, y);
            p[0] = p[1] = p[2] = 255;
            // Alpha stops at 230, so the mark stays slightly see-through. Colour is white even
            // where alpha is 0, which keeps dark fringes out when the image is filtered.
            p[3] = static_cast<std::uint8_t>(std::lround(a * 230));
        }
    return im;
}

// Unsigned arithmetic makes overflow and negative coordinates well defined. The low 24 bits fit a
// float exactly, so the result lies in [0, 1) and never rounds up to 1.
float Hash01(int x, int y, int seed) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                      static_cast<std::uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xffffff) / 16777216.f;
}

Image FaceDiffuse(Kind kind, const Skeleton& s) {
    const int n = kFaceTextureSize;
    Image im = MakeImage(std::string(KindName(kind)) + "_head_Diffuse", n, n);
    const FaceFrame f(kind, s);
    const bool female = kind == Kind::Female;
    // BodyDiffuse repeats these skin colours and the noise range; change them together or head and
    // body differ in tone.
    const glm::vec3 skin = female ? glm::vec3(0.98f, 0.84f, 0.76f) : glm::vec3(0.93f, 0.77f, 0.65f);
    const glm::vec3 cheek = female ? glm::vec3(0.98f, 0.62f, 0.62f) : glm::vec3(0.9f, 0.62f, 0.55f);
    const glm::vec3 browColor = female ? glm::vec3(0.32f, 0.2f, 0.14f) : glm::vec3(0.16f, 0.11f, 0.08f);
    const glm::vec3 lipColor = female ? glm::vec3(0.86f, 0.42f, 0.45f) : glm::vec3(0.78f, 0.52f, 0.48f);
    const glm::vec2 cheekL = BoneXY(s, "zuosai"), cheekR = BoneXY(s, "yousai");
    const glm::vec2 browL = BoneXY(s, "zuomei"), browR = BoneXY(s, "youmei");
    const glm::vec2 eyeL = BoneXY(s, "zuoyan"), eyeR = BoneXY(s, "youyan");
    const glm::vec2 nose = BoneXY(s, "bitou");
    const LipShape lips = LipsOf(s, kind);
    const float browThickness = female ? 0.0021f : 0.0032f;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const glm::vec2 p = f.Local(x, y, n);
            // Shifting by one gives 2x2-texel blotches between 0.975 and 1.015 of the skin tone.
            glm::vec3 c = skin * (0.975f + 0.04f * Hash01(x >> 1, y >> 1, 7));
            const float ch = std::max(Gauss(glm::dot(p - cheekL, p - cheekL), 0.024f), Gauss(glm::dot(p - cheekR, p - cheekR), 0.024f));
            c = glm::mix(c, cheek, ch * (female ? 0.35f : 0.15f));
            // Soft shading around the eye sockets and below the nose.
            const float socket = std::max(Gauss(glm::dot(p - eyeL, p - eyeL), 0.02f), Gauss(glm::dot(p - eyeR, p - eyeR), 0.02f));
            c *= 1 - 0.1f * socket;
            const glm::vec2 underNose = nose - glm::vec2(0, 0.012f);
            c *= 1 - 0.06f * Gauss(glm::dot(p - underNose, p - underNose), 0.008f);
            const float brow = std::max(Brow(p, browL, -1, browThickness), Brow(p, browR, 1, browThickness));
            // Noise that changes with the column but only every fourth row reads as short upright
            // hairs.
            c = glm::mix(c, browColor * (0.85f + 0.3f * Hash01(x, y >> 2, 3)), brow);
            const float lip = lips.Inside(p);
            c = glm::mix(c, lipColor, lip * 0.9f);
            c = glm::mix(c, lipColor * 0.45f, lips.Line(p) * 0.8f);
            Put(im, x, y, glm::vec4(c, 1));
        }
    }
    return im;
}

Image FaceNormal(Kind kind, const Skeleton& s) {
    const int n = kFaceTextureSize;
    Image im = MakeImage(std::string(KindName(kind)) + "_head_Normal", n, n);
    const FaceFrame f(kind, s);
    const LipShape lips = LipsOf(s, kind);
    const glm::vec2 nose = BoneXY(s, "bitou");
    // Height in metres: raised lips, the parting, folds beside the nose, pores.
    auto height = [&](int x, int y) {
        const glm::vec2 p = f.Local(x, y, n);
        float h = 0.0012f * lips.Inside(p) - 0.0006f * lips.Line(p);
        for (float sx : {-1.f, 1.f}) {
            const glm::vec2 fold = nose + glm::vec2(sx * 0.018f, -0.014f);
            const glm::vec2 d = p - fold;
            // Weighting x by 6 makes the fold about 2.4 times narrower than it is tall.
            h -= 0.0004f * Gauss(d.x * d.x * 6 + d.y * d.y, 0.01f);
        }
        h += 0.00004f * Hash01(x >> 1, y >> 1, 11);
        return h;
    };
    const float metresPerTexel = 1.f / (f.ku * n);
    // Heights are stored first because they are read again for the slopes of neighbouring texels.
    std::vector<float> h(static_cast<std::size_t>(n) * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) h[static_cast<std::size_t>(y) * n + x] = height(x, y);
    const auto at = [&](int x, int y) { return h[static_cast<std::size_t>(y) * n + x]; };
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // Central difference over two texels, in metres per metre. At the border the texel
            // itself stands in for the missing neighbour, which keeps the index in range.
            const float dx = (at(std::min(x + 1, n - 1), y) - at(std::max(x - 1, 0), y)) / (2 * metresPerTexel);
            const float dy = (at(x, std::min(y + 1, n - 1)) - at(x, std::max(y - 1, 0))) / (2 * metresPerTexel);
            const glm::vec3 nn = glm::normalize(glm::vec3(-dx, -dy, 1));
            Put(im, x, y, glm::vec4(nn * 0.5f + 0.5f, 1));
        }
    }
    return im;
}

Image BodyDiffuse(Kind kind) {
    const int n = 1024;
    Image im = MakeImage(std::string(KindName(kind)) + "_body_Diffuse", n, n);
    const bool female = kind == Kind::Female;
    const glm::vec3 skin = female ? glm::vec3(0.98f, 0.84f, 0.76f) : glm::vec3(0.93f, 0.77f, 0.65f);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float u = (x + 0.5f) / n, v = (y + 0.5f) / n;
            glm::vec3 c = skin * (0.975f + 0.04f * Hash01(x >> 1, y >> 1, 5));
            // Finger tips (the outer finger segments' rectangle): pale nails.
            if (v < 0.05f && u >= 0.2f && u < 0.3f) {
                // Maps the rectangle's u from 0.2..0.3 to 0..1; the nail tint begins at u = 0.23
                // and is full at 0.29.
                const float tip = Smooth(0.3f, 0.9f, (u - 0.2f) / 0.1f);
                c = glm::mix(c, glm::vec3(1.f, 0.88f, 0.88f), tip * 0.6f);
            }
            Put(im, x, y, glm::vec4(c, 1));
        }
    return im;
}

Image EyeDiffuse(const std::string& name, glm::vec3 iris, float pupilScale) {
    const int n = 256;
    Image im = MakeImage(name, n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const glm::vec2 d((x + 0.5f) / n - 0.5f, (y + 0.5f) / n - 0.5f);
            const float r = glm::length(d);
            glm::vec3 c(0.96f, 0.95f, 0.93f);
            c *= 1 - 0.15f * Smooth(0.3f, 0.5f, r);
            const float angle = std::atan2(d.y, d.x);
            // 23 waves per turn make the rays; the noise shifts their phase by up to 3 radians in
            // small angular steps, so they look uneven.
            const float streak = 0.85f + 0.15f * std::sin(angle * 23 + 3 * Hash01(static_cast<int>(angle * 40), 0, 2));
            const glm::vec3 irisC = iris * streak * (1.1f - 0.5f * Smooth(0.12f, 0.26f, r));
            // The painting order matters: iris over white, pupil over iris, glint last so that it
            // stays visible on both. EyeMask repeats the 0.27 and 0.25 edges to cover the same
            // disc.
            c = glm::mix(c, irisC, Smooth(0.27f, 0.25f, r));
            c = glm::mix(c, glm::vec3(0.03f), Smooth(0.115f * pupilScale, 0.1f * pupilScale, r));
            const glm::vec2 glint = d - glm::vec2(-0.07f, 0.08f);
            c = glm::mix(c, glm::vec3(1), Smooth(0.04f, 0.025f, glm::length(glint)));
            Put(im, x, y, glm::vec4(c, 1));
        }
    return im;
}

Image EyeMask(const std::string& name) {
    const int n = 256;
    Image im = MakeImage(name, n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const glm::vec2 d((x + 0.5f) / n - 0.5f, (y + 0.5f) / n - 0.5f);
            const float iris = Smooth(0.27f, 0.25f, glm::length(d));
            Put(im, x, y, {iris, 0, 0, 1});
        }
    return im;
}

Image LashTexture(const std::string& name, float density) {
    const int w = 256, h = 64;
    Image im = MakeImage(name, w, h);
    // The added 8 keeps the count above zero for a density of 0; 1.4 gives 75 strands and 0.7
    // gives 41.
    const int strands = static_cast<int>(48 * density) + 8;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float v = (y + 0.5f) / h, u = (x + 0.5f) / w;
            float a = 0;
            for (int i = 0; i < strands; ++i) {
                // Even spacing, shifted by up to a fifth of a gap so the row does not look combed.
                const float base = (i + 0.5f + 0.4f * (Hash01(i, 1, 9) - 0.5f)) / strands;
                // Strands lean away from the middle as v grows, thin to 30% of their width and
                // fade out over the last 40%.
                const float centre = base + 0.03f * v * (base - 0.5f);
                const float width = 0.006f * (1 - 0.7f * v);
                a = std::max(a, Smooth(width, width * 0.3f, std::abs(u - centre)) * Smooth(1.f, 0.6f, v));
            }
            Put(im, x, y, {0.05f, 0.04f, 0.04f, a});
        }
    return im;
}

Image HairStrands(const std::string& name, float waviness) {
    const int n = 256;
    Image im = MakeImage(name, n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float u = (x + 0.5f) / n, v = (y + 0.5f) / n;
            const float wave = std::sin(v * 18 * waviness + u * 6.2831f * 3) * 0.01f * waviness;
            // Cuts u into about 90 columns, with one random shade for a whole column.
            const float band = Hash01(static_cast<int>((u + wave) * 90), 0, 4);
            const float shade = 0.72f + 0.28f * band;
            // A lighter band near the crown where light catches the hair.
            const float sheen = 0.12f * Gauss((v - 0.8f) * (v - 0.8f), 0.08f);
            Put(im, x, y, glm::vec4(glm::vec3(shade + sheen), 1));
        }
    return im;
}

// Pattern 0 is full below v = 0.25 and gone from 0.45; other values give six streaks across u.
Image DyeRegion(const std::string& name, int pattern) {
    const int n = 256;
    Image im = MakeImage(name, n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float u = (x + 0.5f) / n, v = (y + 0.5f) / n;
            float r = 0;
            if (pattern == 0) r = Smooth(0.45f, 0.25f, v);  // the tips
            else r = Smooth(0.3f, 0.6f, std::sin(u * 6.2831f * 6) * 0.5f + 0.5f);  // streaks
            Put(im, x, y, {r, r, r, 1});
        }
    return im;
}

namespace {

// 1 inside, falling smoothly to 0 at the image border, so a decal never
// shows its rectangle on the face however far its shape reaches.
float EdgeFade(int x, int y, int w, int h) {
    // The fade takes 22% of a side, 70 px of 320; the floor of 1 rules out division by zero on
    // tiny images.
    const float mx = std::max(1.f, w * 0.22f), my = std::max(1.f, h * 0.22f);
    const float fx = std::clamp(std::min(x + 0.5f, w - x - 0.5f) / mx, 0.f, 1.f);
    const float fy = std::clamp(std::min(y + 0.5f, h - y - 0.5f) / my, 0.f, 1.f);
    return fx * fx * (3 - 2 * fx) * fy * fy * (3 - 2 * fy);
}

// A white decal whose alpha is `shape` over pixel offsets from its centre.
template <class F>
Image Decal(const std::string& name, int w, int h, F shape) {
    Image im = MakeImage(name, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float dx = x + 0.5f - w * 0.5f, dy = y + 0.5f - h * 0.5f;
            // The shape may return values outside 0..1, so it is clamped before the border fade is
            // applied.
            Put(im, x, y, {1, 1, 1, std::clamp(shape(dx, dy), 0.f, 1.f) * EdgeFade(x, y, w, h)});
        }
    return im;
}

// Pixels of the face texture per metre (female face; the male is close).
float FacePixelsPerMetre() {
    // Equals FaceFrame's ku times the texture size, so sizes in metres become decal pixels at the
    // face's own scale.
    const Skeleton s = BuildSkeleton(Kind::Female);
    const glm::vec3 eyeL = s.bones[s.Find("zuoyan")].localPosition;
    return (EyePixel(Kind::Female, true).x - EyePixel(Kind::Female, false).x) / (2 * std::abs(eyeL.x));
}

}  // namespace

std::vector<MakeupTexture> BuildMakeupTextures() {
    std::vector<MakeupTexture> out;
    auto add = [&](const std::string& field, Image im) {
        // The path must be made before the image is moved from, since it reads im.name.
        const std::string path = "Texture/MakeUp/" + im.name + ".png";
        out.push_back({field, path, std::move(im)});
    };
    const float ppm = FacePixelsPerMetre();
    // The upper lid's edge sits above the eye centre; above is towards lower
    // rows of the face texture (its v runs down the face).
    const float eyeR = 0.0165f * 1.1f * ppm;
    const float lidEdge = -eyeR * 0.31f, lidTop = -eyeR * 0.98f;
    // Eyeliner: a line along the lid edge, with a wing at the outer corner
    // (positive x for the left eye; the right eye's slot mirrors it).
    for (int variant = 0; variant < 2; ++variant) {
        const float wing = variant == 0 ? 0.35f : 0.9f;
        add("EyelinerTexture", Decal("eyeliner_0" + std::to_string(variant + 1), 320, 160, [=](float dx, float dy) {
            const float along = dx / eyeR;
            if (along < -1.05f || along > 1.2f + wing) return 0.f;
            const float lift = along > 0.8f ? (along - 0.8f) * wing * eyeR * 0.6f : 0.f;
            // The line peaks 0.56 eyeR above the centre in mid-eye and comes down to 0.31 at the
            // corners; the min keeps it from sinking further along the wing.
            const float curve = lidEdge - eyeR * 0.25f * (1 - std::min(1.f, along * along)) - lift;
            // The wing thins to a fifth of the width; that floor keeps the value above 0, which
            // Smooth needs to have two distinct edges.
            const float thick = (variant == 0 ? 3.f : 5.f) * (along > 0.8f ? std::max(0.2f, 1 - (along - 0.8f) / (0.4f + wing)) : 1.f);
            return Smooth(thick, thick * 0.4f, std::abs(dy - curve));
        }));
    }
    for (int variant = 0; variant < 2; ++variant) {
        const float spread = variant == 0 ? 1.f : 1.35f;
        add("EyeMakeupeTexture", Decal("eyeshadow_0" + std::to_string(variant + 1), 320, 200, [=](float dx, float dy) {
            const float cy = (lidEdge + lidTop) * 0.5f;
            // Spread multiplies the squared radii, so 1.35 widens the patch by about 16%, not 35%.
            const float d = (dx * dx) / (eyeR * eyeR * 1.3f * spread) + (dy - cy) * (dy - cy) / (eyeR * eyeR * 0.25f * spread);
            return std::exp(-d) * 0.85f;
        }));
    }
    // Eyelid crease (own colours) and its relief for the normal map.
    {
        // Tall enough to hold the crease, which sits well above the eye centre.
        Image lid = MakeImage("eyelid_01", 320, 300);
        Image bump = MakeImage("eyelidbump_01", 320, 300);
        for (int y = 0; y < lid.height; ++y)
            for (int x = 0; x < lid.width; ++x) {
                const float dx = x + 0.5f - lid.width * 0.5f, dy = y + 0.5f - lid.height * 0.5f;
                const float along = dx / eyeR;
                const float crease = lidTop * 0.8f - eyeR * 0.1f * (1 - along * along);
                const float a = std::abs(along) < 1.1f ? Smooth(4.f, 1.f, std::abs(dy - crease)) * (1 - along * along / 1.3f) *
                                                             EdgeFade(x, y, lid.width, lid.height)
                                                       : 0.f;
                Put(lid, x, y, {0.72f, 0.55f, 0.5f, std::clamp(a * 0.6f, 0.f, 1.f)});
                // The slope changes sign across the crease and is weighted by its strength, so the
                // normal is flat where the crease is absent. The bump's alpha carries that
                // strength too.
                const float slope = std::clamp((dy - crease) / 4.f, -1.f, 1.f) * a;
                const glm::vec3 nn = glm::normalize(glm::vec3(0, -slope * 0.6f, 1));
                Put(bump, x, y, glm::vec4(nn * 0.5f + 0.5f, std::clamp(a, 0.f, 1.f)));
            }
        add("EyeLidTexture", std::move(lid));
        add("EyeLidBumpTexture", std::move(bump));
    }
    add("EyeLashesTexture", LashTexture("eyelash_01", 1.4f));
    add("EyeLashesTexture", LashTexture("eyelash_02", 0.7f));
    add("PupilTexture", EyeDiffuse("pupil_01", {0.25f, 0.45f, 0.8f}, 1.f));
    add("PupilTexture", EyeDiffuse("pupil_02", {0.3f, 0.6f, 0.35f}, 0.85f));
    add("PupilMaskTexture", EyeMask("pupilmask_01"));
    // Blush: one decal over both cheeks, centred between them.
    const float cheekX = 0.05f * ppm, cheekY = 0.0436f * ppm - 0.035f * ppm;
    for (int variant = 0; variant < 2; ++variant) {
        const float r = (variant == 0 ? 0.022f : 0.03f) * ppm;
        add("BlushTexture", Decal("blush_0" + std::to_string(variant + 1), 1000, 320, [=](float dx, float dy) {
            const float a = std::exp(-((dx - cheekX) * (dx - cheekX) + (dy - cheekY) * (dy - cheekY)) / (r * r));
            const float b = std::exp(-((dx + cheekX) * (dx + cheekX) + (dy - cheekY) * (dy - cheekY)) / (r * r));
            return std::max(a, b) * 0.7f;
        }));
    }
    // Face-line decals: a star and a heart, drawn at the face line's own centre.
    add("FaceLineTexture", Decal("faceline_01", 96, 96, [](float dx, float dy) {
        const float angle = std::atan2(dy, dx), r = std::sqrt(dx * dx + dy * dy);
        // The outline swings between 8 and 36 px five times round, which makes the five points.
        const float edge = 22 + 14 * std::cos(angle * 5);
        return Smooth(edge, edge - 3, r);
    }));
    add("FaceLineTexture", Decal("faceline_02", 96, 96, [](float dx, float dy) {
        const float x = dx / 36, y = dy / 36 + 0.2f;
        // The implicit heart curve, negative inside. pow accepts a negative base here because the
        // exponent is a whole number.
        const float v = std::pow(x * x + y * y - 1, 3.f) - x * x * y * y * y;
        return v < 0 ? 1.f : 0.f;
    }));
    // Eyebrow and lip-gloss overlays in the face layout (quarter size).
    {
        const Skeleton s = BuildSkeleton(Kind::Female);
        // Same frame as the female FaceDiffuse, so these overlays sit on the brows and lips
        // painted there, though at 512 they are smaller.
        const FaceFrame f(Kind::Female, s);
        const glm::vec2 browL = BoneXY(s, "zuomei"), browR = BoneXY(s, "youmei");
        const LipShape lips = LipsOf(s, Kind::Female);
        for (int variant = 0; variant < 2; ++variant) {
            const int n = 512;
            Image brow = MakeImage("eyebrow_0" + std::to_string(variant + 1), n, n);
            const float thickness = variant == 0 ? 0.0018f : 0.003f;
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x) {
                    const glm::vec2 p = f.Local(x, y, n);
                    const float a = std::max(Brow(p, browL, -1, thickness), Brow(p, browR, 1, thickness));
                    Put(brow, x, y, {1, 1, 1, a});
                }
            add("EBrowTexture", std::move(brow));
        }
        const int n = 512;
        Image gloss = MakeImage("lipgloss_01", n, n);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const glm::vec2 p = f.Local(x, y, n);
                Put(gloss, x, y, {1, 1, 1, lips.Inside(p)});
            }
        add("LipGlossTexture", std::move(gloss));
    }
    add("DyeRegionTexture", DyeRegion("dye_01", 0));
    add("DyeRegionTexture", DyeRegion("dye_02", 1));
    return out;
}

}  // namespace sample_content
