/*
 * Simulates one capture device whose samples are computed from a chosen feed rather than read from
 * hardware. Start creates a mono clip and resets the counters; each Capture call then turns
 * elapsed seconds into frames, computes them with FeedSample and writes them at the head of that
 * clip. Everything lives in one static state, so there is one feed and at most one recording at a
 * time.
 */
#include "engine/audio/microphone.h"

#include <cmath>
#include <numbers>

namespace engine {

namespace {

enum class FeedKind { None, Silence, Tone, Clip };

struct MicrophoneState {
    FeedKind feed = FeedKind::Silence;
    float toneFrequency = 440;
    std::shared_ptr<AudioClip> feedClip;
    std::shared_ptr<AudioClip> capture;
    bool loop = false;
    bool recording = false;
    int position = 0;         // write head in the capture clip
    long long produced = 0;   // frames produced since the start: phase of the feed
    double carry = 0;
};

MicrophoneState& S() {
    static MicrophoneState s;
    return s;
}

bool IsDevice(const std::string& device) {
    return S().feed != FeedKind::None && (device.empty() || device == Microphone::kDeviceName);
}

float FeedSample(const MicrophoneState& s, long long frame, int rate) {
    switch (s.feed) {
        case FeedKind::Tone:
            return 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * s.toneFrequency * frame / rate));
        case FeedKind::Clip: {
            const AudioClip& clip = *s.feedClip;
            if (clip.samples() <= 0) return 0;
            // Maps the capture frame to a feed frame by the ratio of the rates, without
            // interpolation: at 16000 Hz from a 48000 Hz feed, frame 5 reads frame 15. The modulo
            // loops the feed, and multiplying by the channel count lands on the first channel.
            auto index = static_cast<long long>(static_cast<double>(frame) * clip.frequency() / rate) % clip.samples();
            return clip.data()[static_cast<std::size_t>(index * clip.channels())];
        }
        default:
            return 0;
    }
}

}  // namespace

void Microphone::UseSilence() { S().feed = FeedKind::Silence; }
void Microphone::UseTone(float frequency) {
    S().feed = FeedKind::Tone;
    S().toneFrequency = frequency;
}
void Microphone::UseClip(std::shared_ptr<AudioClip> feed) {
    if (!feed) return UseSilence();
    S().feed = FeedKind::Clip;
    S().feedClip = std::move(feed);
}
void Microphone::UseNoDevice() {
    // End must come first: once the feed is None, IsDevice refuses every name and End would return
    // without stopping the recording.
    End(kDeviceName);
    S().feed = FeedKind::None;
}

std::vector<std::string> Microphone::devices() {
    if (S().feed == FeedKind::None) return {};
    return {kDeviceName};
}

std::shared_ptr<AudioClip> Microphone::Start(const std::string& device, bool loop, int lengthSec, int frequency) {
    if (!IsDevice(device) || lengthSec <= 0 || frequency <= 0) return nullptr;
    MicrophoneState& s = S();
    s.capture = AudioClip::Create("Microphone", lengthSec * frequency, 1, frequency);
    if (!s.capture) return nullptr;
    s.loop = loop;
    s.recording = true;
    s.position = 0;
    s.produced = 0;
    s.carry = 0;
    return s.capture;
}

void Microphone::End(const std::string& device) {
    if (!IsDevice(device)) return;
    S().recording = false;
    S().position = 0;
}

bool Microphone::IsRecording(const std::string& device) { return IsDevice(device) && S().recording; }

int Microphone::GetPosition(const std::string& device) {
    return IsRecording(device) ? S().position : 0;
}

void Microphone::Reset() { S() = MicrophoneState{}; }

void Microphone::Capture(double seconds) {
    MicrophoneState& s = S();
    if (!s.recording || !s.capture || seconds <= 0) return;
    const int rate = s.capture->frequency();
    const int length = s.capture->samples();
    // The fraction is carried so that short steps lose no time: 0.016 s at 44100 Hz is 705.6
    // frames, so 705 are written now, and the next such step gives 706.2 and writes 706.
    const double exact = seconds * rate + s.carry;
    int frames = static_cast<int>(exact);
    s.carry = exact - frames;
    std::vector<float> chunk;
    while (frames > 0 && s.recording) {
        // A chunk never crosses the end of the clip. With 100 frames left and 250 due, a looping
        // capture writes 100, then 150 from the start; one that does not loop drops the 150.
        int n = std::min(frames, length - s.position);
        chunk.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) chunk[i] = FeedSample(s, s.produced + i, rate);
        s.capture->SetData(chunk, s.position);
        s.produced += n;
        s.position += n;
        frames -= n;
        if (s.position >= length) {
            s.position = 0;
            if (!s.loop) s.recording = false;
        }
    }
}

}  // namespace engine
