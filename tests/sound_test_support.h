// Test sounds made in memory, and measures of decoded ones (the fixtures hold one second of a 440 Hz
// sine at half scale).
#ifndef VELMORA_SOUND_TEST_SUPPORT_H
#define VELMORA_SOUND_TEST_SUPPORT_H

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

inline std::string le16(int v) { return std::string{char(v & 0xff), char((v >> 8) & 0xff)}; }
inline std::string le32(uint32_t v) { return le16(int(v & 0xffff)) + le16(int(v >> 16)); }

// A stereo 44100 Hz 16-bit WAVE file of a 440 Hz tone.
inline std::string waveFile(double seconds)
{
    const int frames = int(44100 * seconds);
    std::string pcm;
    for (int i = 0; i < frames; i++) {
        const int v = int(8000 * std::sin(2 * M_PI * 440 * i / 44100.0));
        pcm += le16(v) + le16(v);
    }
    return "RIFF" + le32(uint32_t(36 + pcm.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(2) + le32(44100) +
           le32(44100 * 4) + le16(4) + le16(16) + "data" + le32(uint32_t(pcm.size())) + pcm;
}

inline double rms(const std::vector<int16_t>& s)
{
    double sum = 0;
    for (int16_t v : s) sum += double(v) * v;
    return s.empty() ? 0 : std::sqrt(sum / double(s.size()));
}

// Upward crossings of one channel per second of audio: the tone's pitch.
inline double pitchOf(const std::vector<int16_t>& s, int channels, int rate)
{
    // Crossings with hysteresis, so coding noise around zero does not count.
    int crossings = 0;
    bool high = true;
    for (size_t i = 0; i < s.size(); i += size_t(channels)) {
        if (high && s[i] < -2000) high = false;
        if (!high && s[i] > 2000) {
            high = true;
            crossings++;
        }
    }
    return crossings * double(rate) / double(s.size() / size_t(channels));
}

const double tone_rms = 32767 * 0.5 / std::sqrt(2.0);

#endif
