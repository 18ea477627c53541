/*
 * Mixes the playing sources into one stereo buffer per player frame and hands it to a sink. A hook
 * calls MixFrame, which turns elapsed clock time into a number of output frames, renders each
 * audible source, advances the playing ones, feeds the taps and writes the sink last. The state is
 * one shared object without locks, holding plain source pointers, so a source has to be taken off
 * the list and out of the taps before it dies.
 */
#include "engine/audio/audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/audio/microphone.h"
#include "engine/core/object.h"
#include "engine/core/player.h"

namespace engine {

namespace {

struct Tap {
    int id;
    AudioSource* source;
    bool muteSpeaker;
    AudioMixer::TapReceiver receiver;
};

struct MixerState {
    int hook = 0;
    bool installed = false;
    double lastNow = 0;
    double carry = 0;  // output frames owed from earlier frames' fractions
    std::shared_ptr<AudioSink> sink = std::make_shared<NullAudioSink>();
    std::vector<AudioSource*> sources;
    std::vector<float> buffer;
    std::vector<Tap> taps;
    int nextTap = 1;
};

MixerState& M() {
    static MixerState m;
    return m;
}

// Adds `frames` output frames of the source's clip from its position, at
// `gain`, into the stereo buffer.
void RenderSource(const AudioSource& s, int frames, float gain, std::vector<float>& out) {
    // The source must have a clip; MixFrame calls this for playing sources only.
    const AudioClip& clip = *s.clip();
    const int channels = clip.channels();
    const int total = clip.samples();
    const auto& data = clip.data();
    if (total <= 0) return;
    for (int f = 0; f < frames; ++f) {
        double t = s.time() + static_cast<double>(f) / AudioMixer::kOutputRate;
        // Resampling takes the sample at or just before the time, without interpolation: 0.5 s
        // into a 22050 Hz clip is index 11025.
        auto index = static_cast<long long>(t * clip.frequency());
        if (index >= total) {
            if (!s.loop()) break;
            // Wraps by as many rounds as needed: index 2003 in a clip of 1000 frames becomes 3.
            index %= total;
        }
        const float left = data[static_cast<std::size_t>(index * channels)];
        // Mono goes to both sides; with more than two channels the first two are used.
        const float right = channels > 1 ? data[static_cast<std::size_t>(index * channels + 1)] : left;
        out[static_cast<std::size_t>(f) * 2] += left * gain;
        out[static_cast<std::size_t>(f) * 2 + 1] += right * gain;
    }
}

}  // namespace

void AudioMixer::Install() {
    MixerState& m = M();
    // Hooks die with each player run; dropping a stale id is harmless.
    Player::RemoveHook(m.hook);
    m.hook = Player::AddHook(PlayerHook::Input, [] { MixFrame(); });
    // Starting from the current time keeps the first mix from covering everything before the
    // installation.
    m.lastNow = Player::clock().Now();
    m.carry = 0;
    m.installed = true;
}

bool AudioMixer::installed() noexcept { return M().installed; }

void AudioMixer::SetSink(std::shared_ptr<AudioSink> sink) {
    // Null is replaced by a silent sink, so MixFrame can write without a check.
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
    m.taps.clear();
    Microphone::Reset();
    m.sink = std::make_shared<NullAudioSink>();
}

void AudioMixer::Register(AudioSource* source) {
    auto& s = M().sources;
    // A source listed twice would be mixed twice and advance at double speed.
    if (std::find(s.begin(), s.end(), source) == s.end()) s.push_back(source);
}

void AudioMixer::Unregister(AudioSource* source) { std::erase(M().sources, source); }

// Unregister leaves the taps in place, so a source that is off the list still feeds them silence.
// This call ends that.
void AudioMixer::Forget(AudioSource* source) {
    std::erase_if(M().taps, [source](const Tap& t) { return t.source == source; });
}

int AudioMixer::AddTap(AudioSource* source, bool muteSpeaker, TapReceiver receiver) {
    MixerState& m = M();
    if (!source || !receiver) return 0;
    // Ids start at 1, which leaves 0 free to mean that no tap was added.
    int id = m.nextTap++;
    m.taps.push_back({id, source, muteSpeaker, std::move(receiver)});
    return id;
}

void AudioMixer::RemoveTap(int id) {
    std::erase_if(M().taps, [id](const Tap& t) { return t.id == id; });
}

void AudioMixer::MixFrame() {
    MixerState& m = M();
    const double now = Player::clock().Now();
    // A clock that moved backwards counts as no time passed, and the frame is skipped.
    const double dt = std::max(0.0, now - m.lastNow);
    m.lastNow = now;
    if (dt == 0) return;
    // Captured first: a source playing the microphone's clip hears this frame.
    Microphone::Capture(dt);
    // The fraction is carried so that rounding does not add up to drift. If dt is worth 800.4
    // frames each time, the mixer makes 800, 800 and then 801, because 800.4 + 0.8 is 801.2.
    const double exact = dt * kOutputRate + m.carry;
    const int frames = static_cast<int>(exact);
    m.carry = exact - frames;
    m.buffer.assign(static_cast<std::size_t>(frames) * 2, 0.f);
    const bool paused = AudioListener::pause();
    // Without a running listener the speakers get silence, but taps still hear their sources
    // because master is not applied to what they receive.
    const float master = AudioListener::runningCount() > 0 ? AudioListener::volume() : 0.f;
    // A copy: the loop must not see the list change.
    const std::vector<AudioSource*> sources = m.sources;
    std::vector<std::pair<AudioSource*, std::vector<float>>> heardByTaps;
    for (AudioSource* s : sources) {
        if (!s->isPlaying() || paused) continue;
        bool tapped = false, speakerMuted = false;
        for (const Tap& t : m.taps)
            if (t.source == s) tapped = true, speakerMuted |= t.muteSpeaker;
        const float gain = s->mute() ? 0.f : s->volume();
        // Rendering is skipped when neither the speakers nor a tap would hear the source.
        if (gain > 0 && (tapped || (master > 0 && !speakerMuted))) {
            std::vector<float> rendered(static_cast<std::size_t>(frames) * 2, 0.f);
            RenderSource(*s, frames, gain, rendered);
            if (!speakerMuted)
                for (std::size_t i = 0; i < rendered.size(); ++i) m.buffer[i] += rendered[i] * master;
            if (tapped) heardByTaps.emplace_back(s, std::move(rendered));
        }
        // Comes after rendering, which reads the source's position. It also runs for muted
        // sources, so they keep their place in the clip.
        s->Advance(dt);
    }
    // Taps hear every mixed frame, silence included, so what they record keeps time.
    const std::vector<Tap> taps = m.taps;
    std::vector<float> silence;
    for (const Tap& t : taps) {
        auto heard = std::find_if(heardByTaps.begin(), heardByTaps.end(),
                                  [&](const auto& entry) { return entry.first == t.source; });
        if (heard != heardByTaps.end()) {
            t.receiver(heard->second, frames);
        } else {
            silence.assign(static_cast<std::size_t>(frames) * 2, 0.f);
            t.receiver(silence, frames);
        }
    }
    // `frames` can be 0 when dt is shorter than one output frame; the sink and the receivers are
    // called even then.
    m.sink->Write(m.buffer, frames);
}

}  // namespace engine
