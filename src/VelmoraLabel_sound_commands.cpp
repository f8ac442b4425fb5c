// The script's sound commands.
#include <cstdio>

#include "VelmoraLabel.h"
#include "sound_decode.h"

// Effect channels named by the script stay within the effect channels.
static int clampSeChannel(int ch)
{
    // A negative number becomes 0 and a number above channel_se_last becomes channel_se_last.
    // Callers use the result as an array index with no further check.
    return ch < 0 ? 0 : ch > VelmoraLabel::channel_se_last ? VelmoraLabel::channel_se_last : ch;
}

// The file name is glued to the command letter, so skipping one character leaves it: "v12" plays
// "wav/12".
int VelmoraLabel::vCommand(const CBString& cmd)
{
    playSound(CBString("wav/") + (cmd.c_str() + 1), sound_chunk | sound_ogg, false, channel_wave);
    return cmd_continue;
}

// Two letters are skipped here: "dvabc" plays "voice/abc" on channel_voice.
int VelmoraLabel::dvCommand(const CBString& cmd)
{
    playSound(CBString("voice/") + (cmd.c_str() + 2), sound_chunk | sound_ogg, false, channel_voice);
    return cmd_continue;
}

int VelmoraLabel::waveCommand(const CBString& cmd)
{
    const CBString name = script_h.readStrValue();
    stopDWAVE(channel_wave);
    wave_file_name = name;
    // "waveloop" repeats the sound; any other word that reaches this method plays it once.
    wave_loop = cmd == "waveloop";
    playSound(wave_file_name, sound_chunk | sound_ogg, wave_loop, channel_wave);
    return cmd_continue;
}

// Clears the remembered name together with the sound. It is also reached through stopCommand, and
// so from resetSub.
int VelmoraLabel::wavestopCommand(const CBString&)
{
    stopDWAVE(channel_wave);
    wave_file_name = "";
    return cmd_continue;
}

int VelmoraLabel::stopCommand(const CBString& cmd)
{
    stopBGM(false);
    return wavestopCommand(cmd);
}

int VelmoraLabel::dwaveCommand(const CBString& cmd)
{
    const int ch = clampSeChannel(script_h.readIntValue());
    const CBString name = script_h.readStrValue();
    // "dwaveload" adds sound_preload, and dwaveplayCommand later starts whatever chunk the channel
    // holds. In the other branch "dwaveloop" alone turns looping on.
    if (cmd == "dwaveload") playSound(name, sound_preload | sound_chunk | sound_ogg, false, ch);
    else playSound(name, sound_chunk | sound_ogg, cmd == "dwaveloop", ch);
    return cmd_continue;
}

int VelmoraLabel::dwaveplayCommand(const CBString& cmd)
{
    const int ch = clampSeChannel(script_h.readIntValue());
    // Closed audio or an empty channel makes this a silent no-op. The mixer counts extra repeats,
    // so 0 plays once and -1 loops without end; the final -1 sets no time limit.
    if (audio_open && channel_chunks[ch])
        Mix_PlayChannelTimed(ch, channel_chunks[ch], cmd == "dwaveplayloop" ? -1 : 0, -1);
    return cmd_continue;
}

int VelmoraLabel::dwavestopCommand(const CBString&)
{
    stopDWAVE(clampSeChannel(script_h.readIntValue()));
    return cmd_continue;
}

int VelmoraLabel::playCommand(const CBString& cmd)
{
    const CBString name = script_h.readStrValue();
    // A leading star names a CD track. It is reported and skipped before stopBGM, so music already
    // playing is left alone.
    if (name[0] == '*') {
        fprintf(stderr, "playing cd tracks is no longer supported [%s]\n", name.c_str());
        return cmd_continue;
    }
    stopBGM(false);
    midi_file_name = name;
    midi_loop = cmd == "play";
    // playSound returns the kind of sound it handled, so any answer but sound_midi counts as
    // failure. The script carries on after the message.
    if (playSound(midi_file_name, sound_midi, midi_loop, 0) != sound_midi)
        fprintf(stderr, "can't play MIDI file %s\n", name.c_str());
    return cmd_continue;
}

int VelmoraLabel::playstopCommand(const CBString&)
{
    stopBGM(false);
    return cmd_continue;
}

int VelmoraLabel::mp3Command(const CBString& cmd)
{
    const CBString name = script_h.readStrValue();
    // "mp3save" sets music_save but plays once, while "mp3loop" and "bgm" set both flags. Any
    // other word clears both.
    music_save = cmd == "mp3save" || cmd == "mp3loop" || cmd == "bgm";
    const bool loop = cmd == "mp3loop" || cmd == "bgm";
    // stopBGM runs while music_loop and music_file_name still describe the previous track; the new
    // values go in afterwards.
    stopBGM(false);
    music_loop = loop;
    music_file_name = name;
    playSound(music_file_name, sound_chunk | sound_ogg_stream | sound_mp3 | sound_midi, music_loop, channel_music);
    return cmd_continue;
}

int VelmoraLabel::mp3volCommand(const CBString&)
{
    music_volume = script_h.readIntValue();
    setCurMusicVolume(music_volume);
    return cmd_continue;
}

// Returns cmd_suspend, where the other commands here return cmd_continue.
int VelmoraLabel::mp3fadeoutCommand(const CBString&)
{
    startFadeOut(Uint32(script_h.readIntValue()));
    return cmd_suspend;
}

int VelmoraLabel::loopbgmCommand(const CBString&)
{
    loop_bgm_names[0] = script_h.readStrValue();
    loop_bgm_names[1] = script_h.readStrValue();
    // The second part is loaded before the first one starts, so no loading is left to do while the
    // first is playing.
    playSound(loop_bgm_names[1], sound_preload | sound_chunk | sound_ogg, false, channel_loopbgm_loop);
    playSound(loop_bgm_names[0], sound_chunk | sound_ogg, false, channel_loopbgm_intro);
    return cmd_continue;
}

int VelmoraLabel::loopbgmstopCommand(const CBString&)
{
    stopDWAVE(channel_loopbgm_intro);
    stopDWAVE(channel_loopbgm_loop);
    loop_bgm_names[0] = "";
    return cmd_continue;
}

int VelmoraLabel::voicevolCommand(const CBString&)
{
    voice_volume = script_h.readIntValue();
    // The mixer is touched only when the voice channel holds a chunk, but the setting is stored
    // either way.
    if (audio_open && channel_chunks[channel_voice]) Mix_Volume(channel_voice, mixerVolume(voice_volume, true));
    channel_volumes[channel_voice] = voice_volume;
    return cmd_continue;
}

int VelmoraLabel::sevolCommand(const CBString&)
{
    se_volume = script_h.readIntValue();
    // Overwrites whatever chvolCommand set for single effect channels.
    for (int i = channel_se_first; i <= channel_se_last; i++) {
        if (audio_open && channel_chunks[i]) Mix_Volume(i, mixerVolume(se_volume, volume_on));
        channel_volumes[i] = se_volume;
    }
    for (int i = channel_loopbgm_intro; i <= channel_loopbgm_loop; i++)
        if (audio_open && channel_chunks[i]) Mix_Volume(i, mixerVolume(se_volume, volume_on));
    return cmd_continue;
}

// Changes one channel and leaves se_volume alone, so "getsevol" does not report this value.
int VelmoraLabel::chvolCommand(const CBString&)
{
    const int ch = clampSeChannel(script_h.readIntValue());
    const int volume = script_h.readIntValue();
    if (audio_open && channel_chunks[ch]) Mix_Volume(ch, mixerVolume(volume, volume_on));
    channel_volumes[ch] = volume;
    return cmd_continue;
}

int VelmoraLabel::getvolCommand(const CBString& cmd)
{
    Expression e = script_h.readIntExpr();
    // Any word other than "getvoicevol" and "getsevol" reports the music volume.
    if (cmd == "getvoicevol") e.mutate(voice_volume);
    else if (cmd == "getsevol") e.mutate(se_volume);
    else e.mutate(music_volume);
    return cmd_continue;
}
