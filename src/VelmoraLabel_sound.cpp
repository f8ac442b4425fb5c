// Sound playback and music: effects and voices on mixer channels, Ogg and MP3
// streamed through the music hook, MIDI and external players through the
// mixer's music player, volumes, mute, the fade-out and the sound events.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "VelmoraLabel.h"
#include "BaseReader.h"
#include "file_replace.h"
#include "mpeg_decoder.h"
#include "sound_decode.h"

// One serial per channel, bumped whenever the engine puts a new chunk there;
// the channel-finished event carries the serial of the chunk that ended, so a
// late event never frees the chunk that replaced it.
static std::atomic<uint32_t> channel_serials[VelmoraLabel::mix_channels];
// The same for the streamed music: a hook keeps posting its end until it is
// removed, and those late events must not stop or restart the next piece.
static std::atomic<uint32_t> music_serial;

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// The mixer (2.6) never frees its copy of the command line of music that
// plays through a command; the leak checker is told to look away from it.
static Mix_Music* loadMusic(const CBString& path, const CBString& command)
{
#if defined(__SANITIZE_ADDRESS__)
    // Only a load with a command leaves such a copy behind, so other loads stay under the leak
    // checker. The matching enable must follow the load, or later leaks would go unseen.
    if (command.length() > 0) __lsan_disable();
#endif
    Mix_Music* music = Mix_LoadMUS(path.c_str());
#if defined(__SANITIZE_ADDRESS__)
    if (command.length() > 0) __lsan_enable();
#else
    (void)command;
#endif
    return music;
}

// 0 means no timer is running. soundEventSub also reads this id to tell whether a queued fade_tick
// still counts.
static SDL_TimerID timer_mp3fadeout_id = 0;
static SDL_TimerID timer_midi_id = 0;

// The callbacks below run on the mixer's or the timer's thread. They only queue an event, so that
// players and chunks are handled where events are processed.
static void postUserEvent(int type, int code = 0, uintptr_t data = 0)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_USEREVENT + type;
    e.user.code = code;
    e.user.data1 = reinterpret_cast<void*>(data);
    SDL_PushEvent(&e);
}

void waveCallback(int channel)
{
    if (channel < 0 || channel >= VelmoraLabel::mix_channels) return;
    // The chunk is not freed here because SDL_mixer forbids calls to itself from a channel
    // callback; soundEventSub does it when the event arrives.
    postUserEvent(channel_finished, channel, channel_serials[channel].load());
}

static void oggcallback(void* userdata, Uint8* stream, int len)
{
    // A result of 0 is taken as the end of the piece. The serial is read at posting time, so the
    // event belongs to the stream then hooked.
    if (decodeOggVorbis(static_cast<MusicStruct*>(userdata), stream, len, true) == 0)
        postUserEvent(music_finished, 0, music_serial.load());
}

static void mp3callback(void* userdata, Uint8* stream, int len)
{
    if (SMPEG_playAudio(static_cast<SMPEG*>(userdata), stream, len) == 0)
        postUserEvent(music_finished, 0, music_serial.load());
}

static Uint32 mp3fadeoutCallback(Uint32 interval, void*)
{
    postUserEvent(fade_tick);
    // Returning the interval keeps the timer running; it ends only when its id is removed.
    return interval;
}

static Uint32 midiSDLCallback(Uint32 interval, void*)
{
    // This is a poll, not a real end signal: it comes every second, and soundEventSub checks
    // whether the music has in fact stopped.
    postUserEvent(midi_finished);
    return interval;
}

static void setMusicCommand(const CBString& command)
{
    // An unset command is none, not an empty command line.
    Mix_SetMusicCMD(command.length() > 0 ? command.c_str() : nullptr);
}

static bool writeWholeFile(const CBString& path, const unsigned char* data, size_t length)
{
    return replaceFile(path, data, length, nullptr, nullptr, true) == 0;
}

// SDL_RWFromConstMem makes no copy, so an MP3 decoder works on these very bytes. stopBGM therefore
// closes the decoders before it calls this.
void VelmoraLabel::releaseMusicBuffer()
{
    free(music_buffer);
    music_buffer = nullptr;
    music_buffer_length = 0;
}

// Tries the kinds allowed by format in the order Ogg, chunk, MP3, MIDI and returns the one that
// took the data, sound_other when none did, or 0 when it gave up before trying. The loaded buffer
// has one owner at a time: this method, playOGG, or music_buffer for a stream that keeps playing.
int VelmoraLabel::playSound(const CBString& name, int format, bool loop, int channel)
{
    if (!audio_open || name.length() == 0) return 0;
    if (channel < 0 || channel >= mix_channels) return 0;

    const size_t length = ScriptHandler::cBR->getFileLength(name);
    // An empty file is treated like a missing one.
    if (length == 0) {
        const CBString msg = name + " not found";
        errorAndCont(msg.c_str());
        return 0;
    }
    // While the reader skips, effects and voices on channels below channel_music are dropped;
    // music still starts, and wave_demo_on lifts the rule.
    if (!wave_demo_on && (skip_active || ctrl_keys_down) && (format & (sound_chunk | sound_ogg)) &&
        channel < channel_music)
        return 0;

    unsigned char* buffer = nullptr;
    const bool reused = (format & (sound_ogg_stream | sound_mp3)) && music_buffer && music_buffer_length == length;
    if (reused) {
        // A looping stream restarts from the bytes it kept; they are owned
        // by music_buffer until something else takes them.
        buffer = music_buffer;
        // Ownership moves to the local pointer. If the pointer stayed here as well, a failure
        // below would free the bytes and releaseMusicBuffer would free them again.
        music_buffer = nullptr;
        music_buffer_length = 0;
    } else {
        buffer = static_cast<unsigned char*>(malloc(length));
        if (!buffer) return 0;
        if (ScriptHandler::cBR->getFile(name, buffer, length) != length) {
            free(buffer);
            const CBString msg = name + " not found";
            errorAndCont(msg.c_str());
            return 0;
        }
    }

    if (format & (sound_ogg | sound_ogg_stream)) {
        const int ret = playOGG(format, buffer, long(length), loop, channel);
        // For either Ogg result playOGG has kept or freed the buffer, so it must not be touched
        // again. Only sound_other leaves it here for the next kind.
        if (ret & (sound_ogg | sound_ogg_stream)) return ret;
    }

    if ((format & sound_chunk) && chunkLoaderAccepts(buffer, length)) {
        Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(buffer, int(length)), 1);
        if (playWave(chunk, format, loop, channel) == 0) {
            // The loaded chunk holds its own samples, so the file's bytes can go. If loading
            // failed, playWave returned -1 and the buffer stays for the kinds below.
            free(buffer);
            return sound_chunk;
        }
    }

    if (format & sound_mp3) {
        // An external player reads a file, so the bytes are written out first. If writing or
        // starting fails, the built-in decoder gets its turn.
        if (player_cmd.length() > 0) {
            const CBString path = script_h.save_path + "tmp.mus";
            if (!writeWholeFile(path, buffer, length)) {
                fprintf(stderr, "can't open temporary music file %s\n", "tmp.mus");
            } else if (playExternalMusic(loop) == 0) {
                music_buffer = buffer;
                music_buffer_length = length;
                return sound_mp3;
            }
        }
        mp3_stream = SMPEG_new_rwops(SDL_RWFromConstMem(buffer, int(length)), nullptr, 1, 0);
        // On success the decoder goes on reading the buffer, which must therefore live on in
        // music_buffer. On failure playMP3 has already deleted the decoder, and the buffer is
        // freed at the end.
        if (playMP3() == 0) {
            music_buffer = buffer;
            music_buffer_length = length;
            return sound_mp3;
        }
    }

    int ret = sound_other;
    if ((format & sound_midi) && !startsWithAsfHeader(buffer, length)) {
        const CBString path = script_h.save_path + "tmp.mid";
        if (!writeWholeFile(path, buffer, length))
            fprintf(stderr, "can't open temporary MIDI file %s\n", "tmp.mid");
        else if (playMIDI(loop) == 0)
            ret = sound_midi;
    }
    free(buffer);
    return ret;
}

// Takes over the chunk on every path: it is stored in the channel, or freed when the channel is
// out of range. A null chunk returns -1 and leaves the channel's present sound alone.
int VelmoraLabel::playWave(Mix_Chunk* chunk, int format, bool loop, int channel)
{
    if (!chunk) return -1;
    if (channel < 0 || channel >= mix_channels) {
        Mix_FreeChunk(chunk);
        return -1;
    }
    Mix_Pause(channel);
    if (channel_chunks[channel]) Mix_FreeChunk(channel_chunks[channel]);
    channel_serials[channel]++;
    channel_chunks[channel] = chunk;

    const int volume = channel == channel_voice ? voice_volume : channel == channel_music ? music_volume : se_volume;
    Mix_Volume(channel, mixerVolume(volume, volume_on));
    // With sound_preload the chunk only waits in its channel until something starts it, as
    // soundEventSub does for channel_loopbgm_loop. A loop count of -1 repeats without end, 0 plays
    // once.
    if (!(format & sound_preload)) Mix_PlayChannelTimed(channel, chunk, loop ? -1 : 0, -1);
    return 0;
}

// Returning sound_other means data could not be opened as Ogg and still belongs to the caller;
// every other return has taken it over. sound_ogg decodes the whole piece into a chunk, otherwise
// it is streamed through the music hook.
int VelmoraLabel::playOGG(int format, unsigned char* data, long length, bool loop, int channel)
{
    int channels = 0, rate = 0;
    OVInfo* info = ::openOggVorbis(data, length, channels, rate, audio_format, audio_channels, audio_freq);
    if (!info) return sound_other;

    if (format & sound_ogg) {
        size_t image_length = 0;
        unsigned char* image = decodeOggWaveImage(info, image_length);
        Mix_Chunk* chunk = nullptr;
        // A failed decode leaves the chunk null, which playWave turns away; the answer is
        // sound_ogg all the same, so the caller tries no other kind.
        if (image) chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(image, int(image_length)), 1);
        free(image);
        ::closeOggVorbis(info);
        free(data);
        playWave(chunk, format, loop, channel);
        return sound_ogg;
    }

    // Nonzero means the device was closed and reopened, perhaps not in the format asked for, so
    // the decoder has to be given the format now in force.
    if (matchAudioFormat(rate, AUDIO_S16LSB, channels) != 0 &&
        (!audio_open || !setOggTargetFormat(info, audio_format, audio_channels, audio_freq))) {
        ::closeOggVorbis(info);
        free(data);
        return sound_ogg_stream;
    }
    // The fields are filled before the hook is set, because the audio thread may call oggcallback
    // at once.
    music_struct.ogg_info = info;
    music_struct.volume = clampVolume(music_volume);
    music_struct.muted = !volume_on;
    Mix_HookMusic(oggcallback, &music_struct);
    // The bytes are kept for as long as the stream plays, and after stopBGM(true) for a looping
    // restart.
    music_buffer = data;
    music_buffer_length = size_t(length);
    return sound_ogg_stream;
}

int VelmoraLabel::playMP3()
{
    SMPEG* mpeg = mp3_stream;
    if (!mpeg) return -1;
    if (SMPEG_error(mpeg)) {
        SMPEG_delete(mpeg);
        mp3_stream = nullptr;
        return -1;
    }
    SDL_AudioSpec wanted;
    SDL_zero(wanted);
    SMPEG_wantedSpec(mpeg, &wanted);
    // This must come before the actual spec is filled in, since it may change audio_freq,
    // audio_format and audio_channels.
    matchAudioFormat(wanted.freq, wanted.format, wanted.channels);
    if (!audio_open) {
        SMPEG_delete(mpeg);
        mp3_stream = nullptr;
        return -1;
    }
    SDL_AudioSpec actual;
    SDL_zero(actual);
    actual.freq = audio_freq;
    actual.format = audio_format;
    actual.channels = Uint8(audio_channels);
    // Audio is switched off in the decoder while its output spec changes, and on again before the
    // hook starts asking for samples.
    SMPEG_enableaudio(mpeg, 0);
    SMPEG_actualSpec(mpeg, &actual);
    SMPEG_enableaudio(mpeg, 1);
    SMPEG_setvolume(mpeg, volume_on ? clampVolume(music_volume) : 0);
    hookMpegStream(mpeg);
    SMPEG_play(mpeg);
    return 0;
}

// Returns 0 when the device is kept, 1 when it was reopened as asked, and -1 when that failed,
// even if the fallback format then opened. A caller must check audio_open for whether there is any
// sound.
int VelmoraLabel::matchAudioFormat(int freq, Uint16 format, int channels)
{
    // The channel count is not compared: a mono piece at the device's rate and sample format
    // leaves the device as it is.
    if (format == audio_format && freq == audio_freq) return 0;
    Mix_CloseAudio();
    openAudio(freq, format, channels);
    const int result = audio_open ? 1 : -1;
    if (!audio_open) openAudio(44100, AUDIO_S16LSB, 2);
    // Reopening stopped every channel: their chunks go now, not later.
    for (int i = 0; i < mix_channels; i++)
        if (channel_chunks[i]) {
            Mix_FreeChunk(channel_chunks[i]);
            channel_chunks[i] = nullptr;
            // The end of the old chunk may already be queued; the new serial makes that event
            // stale.
            channel_serials[i]++;
        }
    return result;
}

void VelmoraLabel::hookMpegStream(SMPEG* mpeg) { Mix_HookMusic(mp3callback, mpeg); }

void VelmoraLabel::unhookMusic()
{
    Mix_HookMusic(nullptr, nullptr);
    // Bumped after the hook is gone. The other way round, a last callback in between could post an
    // end with the new serial and stop the next piece.
    music_serial++;
}

// The synthesiser uses the small General MIDI soundfont unless the user
// names one of their own.
static void chooseSoundFont()
{
    static const char* const soundfont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    // Without this the mixer falls back on a synthesiser with no instruments.
    Mix_Init(MIX_INIT_MID);
    // The mixer reads this variable itself, so a font of the user's own is left in force.
    if (getenv("SDL_SOUNDFONTS")) return;
    // Opened only to see that the font is there; without it the mixer keeps its own default.
    FILE* fp = fopen(soundfont, "rb");
    if (!fp) return;
    fclose(fp);
    Mix_SetSoundFonts(soundfont);
}

// The piece is played once whatever the argument says; repeating is done by soundEventSub, which
// calls this again while midi_loop is set.
int VelmoraLabel::playMIDI(bool)
{
    chooseSoundFont();
    // Set before loading, as the mixer chooses by it how to play the file. This also clears a
    // command left by playExternalMusic when music_cmd is empty.
    setMusicCommand(music_cmd);
    const CBString path = script_h.save_path + "tmp.mid";
    midi_music = loadMusic(path, music_cmd);
    if (!midi_music) return -1;
    Mix_VolumeMusic(mixerVolume(music_volume, volume_on));
    Mix_PlayMusic(midi_music, 0);
    // A restart finds the timer still running and must not add a second one.
    if (timer_midi_id == 0) timer_midi_id = SDL_AddTimer(1000, midiSDLCallback, nullptr);
    return 0;
}

int VelmoraLabel::playExternalMusic(bool loop)
{
    setMusicCommand(player_cmd);
    const CBString path = script_h.save_path + "tmp.mus";
    external_music = loadMusic(path, player_cmd);
    if (!external_music) {
        fprintf(stderr, "can't load Music file %s\n", path.c_str());
        return -1;
    }
    Mix_PlayMusic(external_music, loop ? -1 : 0);
    return 0;
}

// Stops whatever kind of music is on. With continuing true the names, the loop flags and
// music_buffer survive, so soundEventSub can start the same piece again without reading it from
// disk.
void VelmoraLabel::stopBGM(bool continuing)
{
    if (mp3_stream) {
        SMPEG* mpeg = mp3_stream;
        SMPEG_stop(mpeg);
        // The hook must go before the decoder is deleted, or the audio thread could still call
        // mp3callback on freed memory.
        unhookMusic();
        SMPEG_delete(mpeg);
        mp3_stream = nullptr;
    }
    if (music_struct.ogg_info) {
        Mix_HaltMusic();
        unhookMusic();
        ::closeOggVorbis(music_struct.ogg_info);
        music_struct.ogg_info = nullptr;
    }
    stopDWAVE(channel_music);
    if (!continuing) {
        music_file_name = "";
        music_loop = false;
        // Safe order: both stream decoders are closed by now, so nothing decodes from the buffer
        // any more.
        releaseMusicBuffer();
    }
    if (midi_music) {
        if (timer_midi_id) SDL_RemoveTimer(timer_midi_id);
        timer_midi_id = 0;
        Mix_HaltMusic();
        Mix_FreeMusic(midi_music);
        midi_music = nullptr;
    }
    if (!continuing) {
        midi_file_name = "";
        midi_loop = false;
    }
    if (external_music) {
        Mix_HaltMusic();
        Mix_FreeMusic(external_music);
        external_music = nullptr;
    }
}

void VelmoraLabel::stopDWAVE(int channel)
{
    if (!audio_open || channel < 0 || channel >= mix_channels || !channel_chunks[channel]) return;
    Mix_Pause(channel);
    Mix_FreeChunk(channel_chunks[channel]);
    channel_chunks[channel] = nullptr;
    // An end event already queued for the freed chunk no longer matches.
    channel_serials[channel]++;
}

void VelmoraLabel::stopAllDWAVE()
{
    for (int i = 0; i <= channel_se_last; i++) stopDWAVE(i);
}

void VelmoraLabel::playClickVoice()
{
    if (clickstr_state == 1 && click_voices[0].length() > 0) playSound(click_voices[0], 6, false, channel_wave);
    else if (clickstr_state == 2 && click_voices[1].length() > 0) playSound(click_voices[1], 6, false, channel_wave);
}

// Changes only what is heard; music_volume keeps its value. The sources are asked in the order
// stream, chunk on channel_music, mixer music, and the first one active gets the volume.
void VelmoraLabel::setCurMusicVolume(int volume)
{
    if (!audio_open) return;
    if (mp3_stream || music_struct.ogg_info) {
        // An MP3 has no mute flag here, so mute is volume 0; the Ogg stream keeps muted in a field
        // of its own and its volume can be stored regardless.
        if (mp3_stream) SMPEG_setvolume(mp3_stream, volume_on ? clampVolume(volume) : 0);
        else music_struct.volume = clampVolume(volume);
    } else if (Mix_Playing(channel_music)) {
        Mix_Volume(channel_music, mixerVolume(volume, volume_on));
    } else if (Mix_PlayingMusic()) {
        Mix_VolumeMusic(mixerVolume(volume, volume_on));
    }
}

void VelmoraLabel::setVolumeMute(bool mute)
{
    if (!audio_open) return;
    if (mp3_stream || music_struct.ogg_info) {
        if (mp3_stream) SMPEG_setvolume(mp3_stream, mute ? 0 : clampVolume(music_volume));
        else music_struct.muted = mute;
    } else if (Mix_Playing(channel_music)) {
        Mix_Volume(channel_music, mixerVolume(music_volume, !mute));
    } else if (Mix_PlayingMusic()) {
        Mix_VolumeMusic(mixerVolume(music_volume, !mute));
    }
    // Effect channels return to their own channel_volumes, not to one common level. Channels
    // without a chunk are passed over, as playWave sets the volume when one arrives.
    for (int i = channel_se_first; i <= channel_se_last; i++)
        if (channel_chunks[i]) Mix_Volume(i, mixerVolume(channel_volumes[i], !mute));
    for (int i = channel_loopbgm_intro; i <= channel_loopbgm_loop; i++)
        if (channel_chunks[i]) Mix_Volume(i, mixerVolume(se_volume, !mute));
}

bool VelmoraLabel::playingMusic()
{
    if (!audio_open) return false;
    return mp3_stream || music_struct.ogg_info || Mix_Playing(channel_music) || Mix_PlayingMusic();
}

void VelmoraLabel::startFadeOut(Uint32 ms)
{
    fade_start_ticks = Uint32(now());
    fade_duration_ms = ms;
    // Starting again during a fade replaces the old timer, so that ticks do not come twice.
    if (timer_mp3fadeout_id) SDL_RemoveTimer(timer_mp3fadeout_id);
    timer_mp3fadeout_id = SDL_AddTimer(20, mp3fadeoutCallback, nullptr);
    // Keeps the wait on until fadeStep ends the fade and clears the flag.
    wait_state_flags |= wait_timer;
}

void VelmoraLabel::fadeStep()
{
    SMPEG* mpeg = mp3_stream;
    if (skip_active || page_skip_active || ctrl_keys_down || text_skip_request) {
        // A duration of 0 is never above the elapsed time, so skipping falls straight through to
        // the end of the fade.
        fade_duration_ms = 0;
        if (mpeg) SMPEG_setvolume(mpeg, 0);
    }
    // Unsigned subtraction gives the right span even when the tick count wraps past zero in
    // between.
    const Uint32 elapsed = Uint32(now()) - fade_start_ticks;
    // The MP3 volume falls in a line: at volume 80, 500 ms into a 2000 ms fade, it is 1500 * 80 /
    // 2000 = 60. Other kinds of music hold their level until stopBGM.
    if (fade_duration_ms > elapsed) {
        if (mpeg)
            SMPEG_setvolume(mpeg,
                            int((fade_duration_ms - elapsed) * Uint32(clampVolume(music_volume)) / fade_duration_ms));
        return;
    }
    if (timer_mp3fadeout_id) SDL_RemoveTimer(timer_mp3fadeout_id);
    timer_mp3fadeout_id = 0;
    wait_state_flags &= ~wait_timer;
    stopBGM(false);
    advancePhase(0);
}

void VelmoraLabel::stopSoundTimers()
{
    if (timer_mp3fadeout_id) SDL_RemoveTimer(timer_mp3fadeout_id);
    timer_mp3fadeout_id = 0;
    if (timer_midi_id) SDL_RemoveTimer(timer_midi_id);
    timer_midi_id = 0;
}

// True is returned only when a channel's current chunk has ended and been freed; stale events and
// all music events give false. flushEventSub keeps the answer in channel_event_current.
bool VelmoraLabel::soundEventSub(const SDL_Event& event)
{
    // For events numbered below SDL_USEREVENT the unsigned difference wraps to a huge value, which
    // fits none of the cases.
    const Uint32 type = event.type - SDL_USEREVENT;
    if (type == music_finished) {
        if (uint32_t(reinterpret_cast<uintptr_t>(event.user.data1)) != music_serial.load()) return false;
        if (music_loop) {
            // Called with true so that the name and the bytes are still there for the playSound
            // that follows.
            stopBGM(true);
            if (music_file_name.length() > 0) playSound(music_file_name, sound_ogg_stream | sound_mp3, true, 0);
        } else {
            stopBGM(false);
        }
    } else if (type == midi_finished) {
        // The timer's poll acts only once the music has really stopped. playMIDI then loads
        // tmp.mid again, which playSound wrote when the piece began.
        if (!Mix_PlayingMusic() && midi_loop && midi_music) {
            Mix_FreeMusic(midi_music);
            midi_music = nullptr;
            playMIDI(true);
        }
    } else if (type == channel_finished) {
        const int ch = event.user.code;
        // If chunk 4 ends but playWave has already put chunk 5 in the channel, the event still
        // carries 4 and is dropped, leaving chunk 5 playing.
        if (ch < 0 || ch >= mix_channels || !channel_chunks[ch] ||
            uint32_t(reinterpret_cast<uintptr_t>(event.user.data1)) != channel_serials[ch].load())
            return false;
        Mix_FreeChunk(channel_chunks[ch]);
        channel_chunks[ch] = nullptr;
        channel_serials[ch]++;
        // The end of the intro starts the waiting loop part, which then repeats without end.
        if (ch == channel_loopbgm_intro && loop_bgm_names[1].length() > 0 && channel_chunks[channel_loopbgm_loop])
            Mix_PlayChannelTimed(channel_loopbgm_loop, channel_chunks[channel_loopbgm_loop], -1, -1);
        return true;
    } else if (type == fade_tick) {
        // A tick queued before the fade ended must not stop the next piece.
        if (timer_mp3fadeout_id) fadeStep();
    } else if (type == external_music_finished) {
        if (external_music) {
            Mix_HaltMusic();
            Mix_FreeMusic(external_music);
            external_music = nullptr;
            playExternalMusic(music_loop);
        }
    }
    return false;
}

void VelmoraLabel::flushEventSub(const SDL_Event& event) { channel_event_current = soundEventSub(event); }

void VelmoraLabel::freeSound()
{
    // The timers go first, so that no new tick is posted while the music is taken down.
    stopSoundTimers();
    stopBGM(false);
    // The mixer keeps its own copy of the music command until told otherwise.
    Mix_SetMusicCMD(nullptr);
    for (int i = 0; i < mix_channels; i++)
        if (channel_chunks[i]) {
            // Halting needs an open device, whereas a chunk still stored must be freed either way.
            if (audio_open) Mix_HaltChannel(i);
            Mix_FreeChunk(channel_chunks[i]);
            channel_chunks[i] = nullptr;
            channel_serials[i]++;
        }
}
