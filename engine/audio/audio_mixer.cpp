#include "engine/audio/audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/object.h"
#include "engine/core/player.h"

namespace engine {

namespace {

struct MixerState {
    int hook = 0;
    bool installed = false;
    double lastNow = 0;
    double carry = 0;  // output frames owed from earlier frames' fractions
    std::shared_ptr<AudioSink> sink = std::make_shared<NullAudioSink>();
    std::vector<AudioSource*> sources;
    std::vector<float> buffer;
};

MixerState& M() {
    static MixerState m;
    return m;
}

}  // namespace

void AudioMixer::Install() {
    MixerState& m = M();
    // Hooks die with each player run; dropping a stale id is harmless.
    Player::RemoveHook(m.hook);
    m.hook = Player::AddHook(PlayerHook::Input, [] { MixFrame(); });
    m.lastNow = Player::clock().Now();
    m.carry = 0;
    m.installed = true;
}

bool AudioMixer::installed() noexcept { return M().installed; }

void AudioMixer::SetSink(std::shared_ptr<AudioSink> sink) {
    M().sink = sink ? std::move(sink) : std::make_shared<NullAudioSink>();
}

int AudioMixer::playingCount() noexcept {
    int n = 0;
    for (AudioSource* s : M().sources) n += s->isPlaying();
    return n;
}

void AudioMixer::Reset() {
    MixerState& m = M();
    Player::RemoveHook(m.hook);
    m.hook = 0;
    m.installed = false;
    m.sources.clear();
    m.sink = std::make_shared<NullAudioSink>();
}

void AudioMixer::Register(AudioSource* source) {
    auto& s = M().sources;
    if (std::find(s.begin(), s.end(), source) == s.end()) s.push_back(source);
}

void AudioMixer::Unregister(AudioSource* source) { std::erase(M().sources, source); }

void AudioMixer::MixFrame() {
    MixerState& m = M();
    const double now = Player::clock().Now();
    const double dt = std::max(0.0, now - m.lastNow);
    m.lastNow = now;
    if (dt == 0) return;
    const double exact = dt * kOutputRate + m.carry;
    const int frames = static_cast<int>(exact);
    m.carry = exact - frames;
    m.buffer.assign(static_cast<std::size_t>(frames) * 2, 0.f);
    const bool paused = AudioListener::pause();
    const float master = AudioListener::runningCount() > 0 ? AudioListener::volume() : 0.f;
    // A copy: the loop must not see the list change.
    const std::vector<AudioSource*> sources = m.sources;
    for (AudioSource* s : sources) {
        if (!s->isPlaying() || paused) continue;
        const AudioClip& clip = *s->clip();
        const float gain = s->mute() ? 0.f : s->volume() * master;
        if (gain > 0) {
            const int channels = clip.channels();
            const int total = clip.samples();
            const auto& data = clip.data();
            for (int f = 0; f < frames; ++f) {
                double t = s->time() + static_cast<double>(f) / kOutputRate;
                auto index = static_cast<long long>(t * clip.frequency());
                if (index >= total) {
                    if (!s->loop()) break;
                    index %= total;
                }
                const float left = data[static_cast<std::size_t>(index * channels)];
                const float right = channels > 1 ? data[static_cast<std::size_t>(index * channels + 1)] : left;
                m.buffer[static_cast<std::size_t>(f) * 2] += left * gain;
                m.buffer[static_cast<std::size_t>(f) * 2 + 1] += right * gain;
            }
        }
        s->Advance(dt);
    }
    m.sink->Write(m.buffer, frames);
}

}  // namespace engine
