// Measures of decoded test sounds (the fixtures hold one second of a 440 Hz
// sine at half scale).
#ifndef VELMORA_SOUND_TEST_SUPPORT_H
#define VELMORA_SOUND_TEST_SUPPORT_H

#include <cmath>
#include <cstdint>
#include <vector>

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
