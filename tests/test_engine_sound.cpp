// Sound playback, music and the sound commands, heard through SDL's disk
// audio driver: the captured PCM must carry sound while something plays and
// be silent once it has stopped.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "VelmoraLabel.h"
#include "engine_fixture.h"
#include "sound_test_support.h"
#include "test_support.h"

namespace {

// Writes small sound files into a temporary folder, has the engine play them, and judges the
// result by the engine's fields and by the PCM captured from the disk driver. SoundEngine::pump()
// stands in for the event loop: the events posted when sounds end wait in the queue until it
// passes them to flushEventSub(). audibleFor() and silentAfter() note the length of the capture,
// pump, and then examine only what was added since. The tests run in real time, so their pauses
// are chosen against the lengths of the clips.
std::string be16(int v) { return std::string{char((v >> 8) & 0xff), char(v & 0xff)}; }
std::string be32(uint32_t v) { return be16(int(v >> 16)) + be16(int(v & 0xffff)); }

// A MIDI file of one piano note, about half a second long.
std::string midiFile()
{
    // The lengths are given because the literals contain zero bytes; without them the first string
    // would end at its first byte and come out empty.
    const std::string track = std::string("\x00\xc0\x00", 3) + std::string("\x00\x90\x3c\x7f", 4) +
                              std::string("\x60\x80\x3c\x00", 4) + std::string("\x00\xff\x2f\x00", 4);
    // The header length 6 covers the three 16-bit fields that follow it. The track length is taken
    // from the string, 15 bytes here, so it stays right if the track is edited.
    return "MThd" + be32(6) + be16(0) + be16(1) + be16(96) + "MTrk" + be32(uint32_t(track.size())) + track;
}

std::string fixture(const std::string& name)
{
    // A file that cannot be opened yields an empty string, not an error.
    std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/tests/data/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An engine over a script in a temporary folder, with the mixer open on the
// disk driver.
class SoundEngine : public EngineFixture {
public:
    // The default script ends at once; it serves the tests that call playSound() directly.
    explicit SoundEngine(const std::string& script = "*define\ngame\n*start\nend\n")
        : EngineFixture(script, engine_audio)
    {
    }

    // Hands the engine its sound events for a while.
    void pump(int ms)
    {
        const Uint64 end = SDL_GetTicks64() + Uint64(ms);
        while (SDL_GetTicks64() < end) {
            SDL_Event ev;
            // The queue is emptied on each round, but only user events reach the engine. Other
            // events are taken off and dropped.
            while (SDL_PollEvent(&ev))
                if (ev.type >= SDL_USEREVENT) e->flushEventSub(ev);
            SDL_Delay(5);
        }
    }

    // The size of the capture so far serves as a mark: taken before a pump, it tells where the new
    // sound begins.
    long captured() const { return long(fileBytes(captureFile()).size()); }
    // The loudest sample captured from byte offset from on.
    int peakFrom(long from) const
    {
        const std::string pcm = fileBytes(captureFile());
        int peak = 0;
        // The capture may be measured in the middle of a sample, so the offset is rounded down to
        // an even one, 1001 to 1000, to keep the two bytes of a sample together. A lone byte at
        // the end is ignored.
        for (size_t i = size_t(from) & ~size_t(1); i + 1 < pcm.size(); i += 2) {
            int16_t v;
            memcpy(&v, pcm.data() + i, 2);
            // The sample is widened to int first, so that -32768 has a positive counterpart.
            peak = std::max(peak, std::abs(int(v)));
        }
        return peak;
    }
    // Plays for a while, then reports whether that stretch was audible.
    bool audibleFor(int ms)
    {
        // The mark must be taken before pumping, or sound from earlier steps would count as well.
        const long from = captured();
        pump(ms);
        return peakFrom(from) > 500;
    }
    // Lets queued output drain, then reports whether the next stretch was silent.
    bool silentAfter(int ms)
    {
        pump(400);
        const long from = captured();
        pump(ms);
        // With no new bytes peakFrom() would return 0 too, so the capture must also have grown for
        // silence to count.
        return captured() > from && peakFrom(from) == 0;
    }
};

TEST(EngineSound, EffectIsHeardAndItsChunkFreedAtItsEnd)
{
    SoundEngine s;
    ASSERT_TRUE(s.e->audio_open);
    s.dir.write("se.wav", waveFile(0.4));
    EXPECT_EQ(s.e->playSound("se.wav", 6, false, 5), VelmoraLabel::sound_chunk);
    EXPECT_TRUE(s.audibleFor(200));
    // Together with the 200 ms above this outlasts the 0.4 s clip, so its end event is handled and
    // the chunk released.
    s.pump(600);
    EXPECT_EQ(s.e->channel_chunks[5], nullptr);
    EXPECT_TRUE(s.silentAfter(300));
}

TEST(EngineSound, FormatsAndTheirResults)
{
    SoundEngine s;
    s.dir.write("se.wav", waveFile(0.2));
    s.dir.write("tone.ogg", fixture("tone_mono_22050.ogg"));
    s.dir.write("tone.mp3", fixture("tone_stereo_44100.mp3"));
    // A complete MIDI file follows the four header bytes, so the header alone decides the result.
    // That tmp.mid does not exist afterwards shows that the piece was not written out for playing.
    s.dir.write("asf.mid", std::string("\x30\x26\xb2\x75", 4) + midiFile());
    const struct {
        const char* name;
        int format, channel, result;
    } cases[] = {
        {"se.wav", 6, 1, VelmoraLabel::sound_chunk},
        {"tone.ogg", 6, 2, VelmoraLabel::sound_ogg},       // mono 22050 Hz decoded whole for a stereo mixer
        {"tone.mp3", 6, 3, VelmoraLabel::sound_other},     // the chunk loader never sees MP3
        {"asf.mid", 0x20, 0, VelmoraLabel::sound_other},   // ASF header: never MIDI
        {"", 6, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(s.e->playSound(c.name, c.format, false, c.channel), c.result);
    }
    // An Ogg effect ends up as a chunk in its channel, while the refused MP3 leaves channel 3
    // empty.
    EXPECT_NE(s.e->channel_chunks[2], nullptr);
    EXPECT_EQ(s.e->channel_chunks[3], nullptr);
    EXPECT_FALSE(std::filesystem::exists(s.dir.at("tmp.mid")));
}

TEST(EngineSound, MissingFileIsReportedEvenWhileSkipping)
{
    SoundEngine s;
    s.dir.write("se.wav", waveFile(0.2));
    s.e->skip_active = true;
    testing::internal::CaptureStderr();
    // Both calls return 0, but only the missing file may leave a message: the file is looked up
    // even though the effect is then dropped.
    EXPECT_EQ(s.e->playSound("se.wav", 6, false, 1), 0);
    EXPECT_EQ(s.e->playSound("none.wav", 6, false, 1), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("none.wav not found"), std::string::npos) << err;
    EXPECT_EQ(s.e->channel_chunks[1], nullptr);
    // Music is never dropped by skipping.
    EXPECT_EQ(s.e->playSound("se.wav", 0x3a, false, 52), VelmoraLabel::sound_chunk);
}

TEST(EngineSound, LateEndOfAReplacedSoundLeavesTheNewOnePlaying)
{
    SoundEngine s;
    s.dir.write("short.wav", waveFile(0.05));
    s.dir.write("long.wav", waveFile(2.0));
    s.e->playSound("short.wav", 6, false, 1);
    // SDL_Delay() is used instead of pump() so that the end event stays unhandled until the
    // channel holds the second sound.
    SDL_Delay(500);  // it ends; its event waits in the queue
    s.e->playSound("long.wav", 6, false, 1);
    Mix_Chunk* playing = s.e->channel_chunks[1];
    s.pump(100);
    // The pump has now delivered the end of the short sound. Acting on it by channel number alone
    // would have freed the chunk that is playing.
    EXPECT_EQ(s.e->channel_chunks[1], playing);
    EXPECT_FALSE(s.e->channel_event_current);
    EXPECT_TRUE(s.audibleFor(300));
}

TEST(EngineSound, PreloadSetsUpWithoutPlaying)
{
    SoundEngine s("*define\ngame\n*start\ndwaveload 3, \"se.wav\"\nend\n*play\ndwaveplay 3\nend\n");
    s.dir.write("se.wav", waveFile(0.3));
    s.run("start");
    ASSERT_NE(s.e->channel_chunks[3], nullptr);
    EXPECT_TRUE(s.silentAfter(200));
    s.run("play");
    EXPECT_TRUE(s.audibleFor(200));
    // The 0.3 s clip ends within this time, and its chunk is freed just as that of a directly
    // played effect.
    s.pump(500);
    EXPECT_EQ(s.e->channel_chunks[3], nullptr);
    s.run("play");  // the chunk went at its end: nothing to play
    EXPECT_TRUE(s.silentAfter(200));
}

TEST(EngineSound, ChannelArgumentsAreClamped)
{
    // Channels are held to 0 through 49: 60, 99 and 100 become 49, while -3 and -1 become 0.
    SoundEngine s("*define\ngame\n*start\ndwaveloop 60, \"se.wav\"\ndwaveloop -3, \"se.wav\"\nchvol 99, 40\nend\n"
                  "*stop\ndwavestop 100\ndwavestop -1\nend\n");
    s.dir.write("se.wav", waveFile(0.2));
    s.run("start");
    EXPECT_NE(s.e->channel_chunks[49], nullptr);
    EXPECT_NE(s.e->channel_chunks[0], nullptr);
    EXPECT_EQ(s.e->channel_volumes[49], 40);
    // A volume of -1 only queries. The percentage is scaled to the mixer's 128 steps and rounded
    // down: 40 * 128 / 100 = 51.
    EXPECT_EQ(Mix_Volume(49, -1), 40 * 128 / 100);
    s.run("stop");
    EXPECT_EQ(s.e->channel_chunks[49], nullptr);
    EXPECT_EQ(s.e->channel_chunks[0], nullptr);
    EXPECT_TRUE(s.silentAfter(200));
}

TEST(EngineSound, VoiceLinesNameTheirFilesExactly)
{
    // The text after v or dv is the whole file name, with no extension added. v123 plays wav/123
    // on channel 50, dv7 plays voice/7 on channel 0.
    SoundEngine s("*define\ngame\n*start\nv123\ndv7\nend\n");
    s.dir.write("wav/123", waveFile(0.3));
    s.dir.write("voice/7", waveFile(0.3));
    s.run("start");
    EXPECT_NE(s.e->channel_chunks[50], nullptr) << s.err;
    EXPECT_NE(s.e->channel_chunks[0], nullptr) << s.err;
}

TEST(EngineSound, VolumeCommandsAndQueries)
{
    // The effect loops so that it is still sounding when mute is tried below. sevol 50 gives 50 *
    // 128 / 100 = 64 on its channel, and voicevol applies to channel 0.
    SoundEngine s("*define\ngame\n*start\ndwaveloop 2, \"se.wav\"\nsevol 50\nvoicevol 30\nmp3vol 70\n"
                  "getsevol %1\ngetvoicevol %2\ngetmp3vol %3\ngetbgmvol %4\nend\n");
    s.dir.write("se.wav", waveFile(0.2));
    s.run("start");
    EXPECT_EQ(Mix_Volume(2, -1), 64);
    EXPECT_EQ(s.e->channel_volumes[7], 50);
    EXPECT_EQ(s.e->channel_volumes[0], 30);
    EXPECT_EQ(s.e->script_h.getVariableData(1).num, 50);
    EXPECT_EQ(s.e->script_h.getVariableData(2).num, 30);
    EXPECT_EQ(s.e->script_h.getVariableData(3).num, 70);
    // getbgmvol and getmp3vol report the same music volume.
    EXPECT_EQ(s.e->script_h.getVariableData(4).num, 70);
    // Mute silences the effects; unmute restores their channel volumes.
    s.e->setVolumeMute(true);
    EXPECT_EQ(Mix_Volume(2, -1), 0);
    EXPECT_TRUE(s.silentAfter(200));
    s.e->setVolumeMute(false);
    EXPECT_EQ(Mix_Volume(2, -1), 64);
}

TEST(EngineSound, StreamedOggPlaysOnceOrLoops)
{
    SoundEngine s("*define\ngame\n*start\nmp3 \"tone.ogg\"\nend\n*loop\nmp3loop \"tone.ogg\"\nend\n");
    s.dir.write("tone.ogg", fixture("tone_stereo_44100.ogg"));
    s.run("start");
    ASSERT_NE(s.e->music_struct.ogg_info, nullptr) << s.err;
    EXPECT_TRUE(s.audibleFor(300));
    s.pump(1200);
    // The end of a piece played once clears the stream, its name and its buffer together.
    EXPECT_EQ(s.e->music_struct.ogg_info, nullptr);
    EXPECT_EQ(s.e->music_file_name, "");
    EXPECT_EQ(s.e->music_buffer, nullptr);
    EXPECT_TRUE(s.silentAfter(200));

    s.run("loop");
    // This is longer than the piece, so a stream still open afterwards must have started again.
    s.pump(1500);
    EXPECT_NE(s.e->music_struct.ogg_info, nullptr);
    EXPECT_TRUE(s.audibleFor(200));
    // The mute key silences the stream, also across its restarts.
    s.e->volume_on = false;
    s.e->setVolumeMute(true);
    EXPECT_TRUE(s.silentAfter(1200));
    // A looping stream does not end by itself; stopping it must release the buffer.
    s.e->stopBGM(false);
    EXPECT_EQ(s.e->music_buffer, nullptr);
}

TEST(EngineSound, StreamedOggAtAnotherRateReopensTheMixer)
{
    SoundEngine s;
    s.dir.write("tone.ogg", fixture("tone_mono_22050.ogg"));
    // As an effect this same file is decoded whole to suit the mixer. As music it is streamed, and
    // the mixer takes on the file's rate instead.
    EXPECT_EQ(s.e->playSound("tone.ogg", 0x3a, false, 52), VelmoraLabel::sound_ogg_stream);
    EXPECT_EQ(s.e->audio_freq, 22050);
    EXPECT_TRUE(s.audibleFor(300));
}

TEST(EngineSound, Mp3MusicStreamsAndFadesOut)
{
    SoundEngine s("*define\ngame\n*start\nbgm \"tone.mp3\"\nend\n*fade\nmp3fadeout 300\nend\n");
    s.dir.write("tone.mp3", fixture("tone_stereo_44100.mp3"));
    s.run("start");
    ASSERT_NE(s.e->mp3_stream, nullptr) << s.err;
    EXPECT_TRUE(s.e->music_save);
    EXPECT_TRUE(s.audibleFor(300));
    s.run("fade");
    // The fade runs on the timed wait, so the flag stays set until pumped events bring the fade to
    // its end, after which the stream is closed.
    EXPECT_TRUE(s.e->wait_state_flags & wait_timer);
    s.pump(500);
    EXPECT_FALSE(s.e->wait_state_flags & wait_timer);
    EXPECT_EQ(s.e->mp3_stream, nullptr);
    EXPECT_EQ(s.e->music_file_name, "");
    EXPECT_TRUE(s.silentAfter(200));
}

TEST(EngineSound, MidiPlaysThroughTheMixer)
{
    // Each part waits for a click: ending the script would free the piece.
    SoundEngine s("*define\ngame\n*start\nplayonce \"a.mid\"\nplay \"*2\"\nclick\n*stop\nplaystop\nclick\n");
    s.dir.write("a.mid", midiFile());
    s.run("start");
    ASSERT_NE(s.e->midi_music, nullptr) << s.err << Mix_GetError();
    // The CD track is refused with a message, and the piece started before it goes on playing.
    EXPECT_NE(s.err.find("playing cd tracks is no longer supported [*2]\n"), std::string::npos) << s.err;
    EXPECT_TRUE(std::filesystem::exists(s.dir.at("tmp.mid")));
    EXPECT_TRUE(s.audibleFor(400));
    s.run("stop");
    EXPECT_EQ(s.e->midi_music, nullptr);
    EXPECT_TRUE(s.silentAfter(300));
}

TEST(EngineSound, ExternalPlayerGetsTheMusicFile)
{
    SoundEngine s;
    s.dir.write("player.sh", "#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/args.txt\"\n");
    ASSERT_EQ(system(("chmod +x " + s.dir.at("player.sh")).c_str()), 0);
    s.dir.write("tone.mp3", fixture("tone_stereo_44100.mp3"));
    s.e->player_cmd = s.dir.at("player.sh").c_str();
    EXPECT_EQ(s.e->playSound("tone.mp3", 0x3a, false, 52), VelmoraLabel::sound_mp3);
    EXPECT_NE(s.e->external_music, nullptr);
    // The player is a separate process and needs time to write its file.
    s.pump(500);
    // The player is given the engine's own copy, tmp.mus, and not the name tone.mp3.
    EXPECT_NE(fileBytes(s.dir.at("args.txt")).find("tmp.mus"), std::string::npos);
    s.e->stopBGM(false);
}

TEST(EngineSound, TwoPartPieceLoopsAfterItsIntro)
{
    SoundEngine s("*define\ngame\n*start\nloopbgm \"intro.wav\", \"loop.wav\"\nend\n*stop\nloopbgmstop\nend\n");
    s.dir.write("intro.wav", waveFile(0.2));
    s.dir.write("loop.wav", waveFile(0.2));
    s.run("start");
    s.pump(600);
    // The 0.2 s intro on channel 53 has ended and been freed, and the second part now repeats on
    // channel 54.
    EXPECT_EQ(s.e->channel_chunks[53], nullptr);
    EXPECT_TRUE(Mix_Playing(54));
    EXPECT_TRUE(s.audibleFor(300));
    s.run("stop");
    // Stopping clears the first name only; the second one stays.
    EXPECT_EQ(s.e->loop_bgm_names[0], "");
    EXPECT_EQ(s.e->loop_bgm_names[1], "loop.wav");
    EXPECT_TRUE(s.silentAfter(200));
}

}  // namespace

namespace {

TEST(EngineSound, LateEndOfAStreamLeavesTheNextPiecePlaying)
{
    SoundEngine s("*define\ngame\n*start\nmp3 \"a.ogg\"\nclick\n*next\nmp3 \"b.ogg\"\nclick\n");
    s.dir.write("a.ogg", fixture("tone_stereo_44100.ogg"));
    s.dir.write("b.ogg", fixture("tone_stereo_44100_3s.ogg"));
    s.run("start");
    SDL_Delay(1600);  // a ends; its hook posts its end, unhandled
    s.run("next");
    // The late end of a.ogg arrives here, while b.ogg is the current piece, and must not close it.
    s.pump(200);
    EXPECT_NE(s.e->music_struct.ogg_info, nullptr);
    EXPECT_EQ(s.e->music_file_name, "b.ogg");
    EXPECT_TRUE(s.audibleFor(300));
}

TEST(EngineSound, LoopingMidiRestartsUntilStopped)
{
    SoundEngine s("*define\ngame\n*start\nplay \"a.mid\"\nclick\n");
    s.dir.write("a.mid", midiFile());
    s.run("start");
    ASSERT_NE(s.e->midi_music, nullptr) << s.err;
    // The synthesiser reports the piece over some seconds after its last
    // note; the poll restarts it within a second of that.
    s.pump(4000);
    EXPECT_NE(s.e->midi_music, nullptr);
    EXPECT_TRUE(s.audibleFor(2500));
    s.e->stopBGM(false);
    EXPECT_EQ(s.e->midi_file_name, "");
    // The wait is longer than the one second within which a poll would have restarted the piece.
    EXPECT_TRUE(s.silentAfter(1500));  // no poll timer is left to restart it
    EXPECT_EQ(s.e->midi_music, nullptr);
}

TEST(EngineSound, FadeOutEndsAtOnceWhileSkipping)
{
    SoundEngine s("*define\ngame\n*start\nmp3 \"a.ogg\"\nmp3fadeout 10000\nclick\n");
    s.dir.write("a.ogg", fixture("tone_stereo_44100_3s.ogg"));
    s.run("start");
    ASSERT_NE(s.e->music_struct.ogg_info, nullptr);
    EXPECT_TRUE(s.audibleFor(200));  // an Ogg stream keeps its volume while it fades
    s.e->skip_active = true;
    // The fade was set to 10 s, so only skipping can have ended it this soon.
    s.pump(100);
    EXPECT_EQ(s.e->music_struct.ogg_info, nullptr);
    EXPECT_FALSE(s.e->wait_state_flags & wait_timer);
}

TEST(EngineSound, VoiceVolumeIgnoresMute)
{
    SoundEngine s("*define\ngame\n*start\ndv1\nvoicevol 50\nclick\n");
    s.dir.write("voice/1", waveFile(1.0));
    // This is set before the script runs, so both the voice and voicevol meet the muted state.
    // Channel 0 still gets 50 * 128 / 100 = 64.
    s.e->volume_on = false;
    s.run("start");
    EXPECT_EQ(Mix_Volume(0, -1), 64);
    EXPECT_TRUE(s.audibleFor(300));
}

}  // namespace

namespace {

TEST(EngineSound, WaveChannelAndWaveMusic)
{
    // The wave channel and the music are separate: waveloop uses channel 50 and mp3 uses 52.
    // wavestop ends the first, and stop then ends the music as well.
    SoundEngine s("*define\ngame\n*start\nwaveloop \"w.wav\"\nmp3vol 50\nmp3 \"m.wav\"\nclick\n"
                  "*stop\nwavestop\nclick\n*all\nstop\nclick\n");
    s.dir.write("w.wav", waveFile(0.2));
    s.dir.write("m.wav", waveFile(0.2));
    s.run("start");
    EXPECT_EQ(s.e->wave_file_name, "w.wav");
    EXPECT_TRUE(s.e->wave_loop);
    ASSERT_NE(s.e->channel_chunks[50], nullptr);
    ASSERT_NE(s.e->channel_chunks[52], nullptr);  // a WAVE given as music plays as a chunk
    EXPECT_EQ(Mix_Volume(52, -1), 64);            // with the music volume
    s.pump(500);
    EXPECT_TRUE(Mix_Playing(50));  // looping past its end
    s.run("stop");
    EXPECT_EQ(s.e->channel_chunks[50], nullptr);
    EXPECT_EQ(s.e->wave_file_name, "");
    s.run("all");
    EXPECT_EQ(s.e->channel_chunks[52], nullptr);
    EXPECT_EQ(s.e->music_file_name, "");
    EXPECT_TRUE(s.silentAfter(200));
}

}  // namespace

namespace {

TEST(EngineSound, Mp3FadesOutLinearly)
{
    SoundEngine s("*define\ngame\n*start\nbgm \"tone.mp3\"\nmp3fadeout 1500\nclick\n");
    s.dir.write("tone.mp3", fixture("tone_stereo_44100.mp3"));
    s.run("start");
    ASSERT_NE(s.e->mp3_stream, nullptr) << s.err;
    long from = s.captured();
    s.pump(400);
    // The loudest sample falls near the start of a window. The first window opens at nearly full
    // volume; the second opens about 700 ms into the 1500 ms fade, where a linear fade leaves 1 -
    // 700/1500, about 53 %, well below the limit of 80 %.
    const int early = s.peakFrom(from);
    s.pump(300);
    from = s.captured();
    s.pump(400);
    const int late = s.peakFrom(from);
    EXPECT_GT(early, 1000);
    EXPECT_LT(late, early * 4 / 5);
    // The second window closes at about 1100 ms, before the fade is over, so some sound must
    // remain.
    EXPECT_GT(late, 0);
}

}  // namespace
