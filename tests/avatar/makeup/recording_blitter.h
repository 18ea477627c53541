#pragma once
// A blitter that records every blit with the decal inputs its material holds
// at that moment, and makes CPU-only targets (nothing reaches the GPU).

#include <memory>
#include <vector>

#include "avatar/makeup/makeup_blitter.h"
#include "engine/gfx/material.h"
#include "engine/gfx/render_texture.h"

namespace makeup_test {

struct BlitRecord {
    engine::Texture* source;
    engine::RenderTexture* dest;
    int pass;
    engine::Color mixColor;
    engine::Vector4 centerScale;
    float isFlip;
    float arcAlpha;
};

class RecordingBlitter : public avatar::MakeUp::MakeupBlitter {
public:
    std::shared_ptr<engine::RenderTexture> CreateTarget(int width, int height) override {
        auto target = std::make_shared<engine::RenderTexture>(width, height, 0);
        targets.push_back(target);
        return target;
    }
    void Blit(const std::shared_ptr<engine::Texture>& source, engine::RenderTexture& dest, engine::Material& m,
              int pass) override {
        blits.push_back({source.get(), &dest, pass, m.GetColor("_MixColor"), m.GetVector("_Center_Scale"),
                         m.GetFloat("_isFlip"), m.GetFloat("_ArcAlpha")});
    }

    std::vector<BlitRecord> blits;
    std::vector<std::weak_ptr<engine::RenderTexture>> targets;
};

}  // namespace makeup_test
