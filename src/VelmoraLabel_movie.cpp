// Movies: mpegplay plays an MPEG-1 movie over the whole window with its
// sound and timed subtitles, in an event and frame loop of its own; avi is
// disabled.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "VelmoraLabel.h"
#include "BaseReader.h"
#include "mpeg_decoder.h"

// Plays a movie by passing pictures from the decoder to a loop in playMPEG: a callback leaves the
// latest frame in a MovieFrameSlot, and the loop uploads it to video_texture and draws the
// subtitle overlays over it. mpegplayCommand first turns the subtitle file into timed cues, which
// the loop takes by the decoder's clock, with at most one overlay per style. The texture and the
// overlays are shared by the whole file and released before playMPEG returns, so movies cannot
// overlap. At the end the decoder must go before the stream and the mutex it uses.
SDL_Texture* video_texture = nullptr;
// Indexed by style number and owner of its entries; a null entry means the style shows nothing at
// the moment.
std::vector<SubAndTexture*> overlays;

namespace {

// The latest picture, shared with the decoder's thread under the movie mutex;
// ready is also looked at without the mutex, to skip it when nothing came.
struct MovieFrameSlot {
    // Points at the decoder's own picture, not a copy, so its pixels are read with the mutex held.
    SMPEG_Frame* frame = nullptr;
    std::atomic<int> ready{0};
};

// The terminating zero is not in this set, which is what stops skipBlanks at the end of a string.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n'; }

CBString trimmed(const char* s, size_t n)
{
    // The front moves first and the back stops at it, so a text of blanks alone gives an empty
    // string.
    size_t a = 0;
    while (a < n && isBlank(s[a])) a++;
    while (n > a && isBlank(s[n - 1])) n--;
    return CBString(s + a, int(n - a));
}

const char* skipBlanks(const char* s)
{
    while (isBlank(*s)) s++;
    return s;
}

// The leading decimal integer of a field; false when it has none. Values
// beyond the script's range stop at its ends.
bool leadingInt(const CBString& field, int& value)
{
    const char* p = skipBlanks(field.c_str());
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') p++;
    // Without a digit value stays untouched, so a caller's default survives. Text after the digits
    // is ignored: "12px" reads as 12.
    if (*p < '0' || *p > '9') return false;
    long long v = 0;
    // Growth stops beyond the int range while the remaining digits are still passed over, so v
    // cannot overflow: 99999999999 stops at 9999999999 and becomes 2147483647.
    for (; *p >= '0' && *p <= '9'; p++)
        if (v < 0x80000000LL) v = v * 10 + (*p - '0');
    if (negative) v = -v;
    value = int(v < -0x7fffffffLL - 1 ? -0x7fffffffLL - 1 : v > 0x7fffffffLL ? 0x7fffffffLL : v);
    return true;
}

// The leading decimal number of a field, fractions allowed.
bool leadingNumber(const CBString& field, float& value)
{
    const char* p = skipBlanks(field.c_str());
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') p++;
    double v = 0;
    bool digits = false;
    for (; *p >= '0' && *p <= '9'; p++, digits = true) v = v * 10 + (*p - '0');
    // For "1.25" this adds 2 times 0.1 and 5 times 0.01. Both ".5" and "5." count as numbers, a
    // lone "." does not.
    if (*p == '.')
        for (double scale = 0.1; *++p >= '0' && *p <= '9'; scale /= 10, digits = true) v += (*p - '0') * scale;
    if (!digits) return false;
    value = float(negative ? -v : v);
    return true;
}

// The upper bound is inclusive. Both kinds of subtitle line pass this test before their style
// number reaches the definitions.
bool validStyle(int style) { return style >= 0 && style <= SubtitleDefs::max_style; }

// Splits at commas, at most limit times (0: every comma).
std::vector<CBString> splitFields(const CBString& text, int limit)
{
    std::vector<CBString> fields;
    const char* s = text.c_str();
    const int n = text.length();
    int start = 0;
    for (int i = 0; i < n; i++)
        if (s[i] == ',' && (limit == 0 || int(fields.size()) < limit)) {
            fields.push_back(CBString(s + start, i - start));
            start = i + 1;
        }
    // The remainder is added even when empty, so there is at least one field. With limit 3,
    // "1,4,0,Hi, you" gives four fields and the last keeps its comma.
    fields.push_back(CBString(s + start, n - start));
    return fields;
}

void UpdateMPEG(void* data, SMPEG_Frame* frame)
{
    MovieFrameSlot* slot = static_cast<MovieFrameSlot*>(data);
    // The frame is stored before ready is raised, so the loop cannot see the flag without a
    // picture behind it.
    slot->frame = frame;
    slot->ready = 1;
}

void clearOverlays()
{
    for (SubAndTexture* o : overlays) delete o;
    overlays.clear();
}

} // namespace

// Expects a trimmed line of the form "define style,y,colour[,alpha]" or "from,to,style,text". A
// false result leaves defs unchanged, since all checks come before the first change.
bool VelmoraLabel::parseSubtitleLine(const CBString& line, SubtitleDefs& defs)
{
    if (line.length() >= 7 && memcmp(line.c_str(), "define ", 7) == 0) {
        const std::vector<CBString> f = splitFields(CBString(line.c_str() + 7, line.length() - 7), 0);
        int style = 0, y = 0, alpha = 255;
        // A missing alpha means 255, but one that is present and unreadable rejects the line.
        // Values outside 0 to 255 are clamped below, so 300 becomes 255.
        if (f.size() < 3 || !leadingInt(f[0], style) || !validStyle(style) || !leadingInt(f[1], y) ||
            (f.size() > 3 && !leadingInt(f[3], alpha)))
            return false;
        const CBString colour = trimmed(f[2].c_str(), size_t(f[2].length()));
        defs.define(style, readColour(colour.c_str()), y, alpha < 0 ? 0 : alpha > 255 ? 255 : alpha);
        return true;
    }
    const std::vector<CBString> f = splitFields(line, 3);
    float from = 0, to = 0;
    int style = 0;
    if (f.size() < 4 || !leadingNumber(f[0], from) || !leadingNumber(f[1], to) || !leadingInt(f[2], style) ||
        !validStyle(style))
        return false;
    // One line makes two cues: "1.5,4,0,Hello" shows the text at 1.5, and the empty text at 4
    // makes playMPEG remove the overlay.
    defs.add(style, from, CBString(skipBlanks(f[3].c_str())));
    defs.add(style, to, "");
    return true;
}

// An empty file or a short read gives empty definitions, and the movie then plays without
// subtitles. A bad line is reported and skipped while the others still count.
SubtitleDefs VelmoraLabel::parseSubtitles(CBString name)
{
    SubtitleDefs defs;
    const size_t length = ScriptHandler::cBR->getFileLength(name);
    if (length == 0) return defs;
    std::vector<unsigned char> bytes(length);
    if (ScriptHandler::cBR->getFile(name, bytes.data(), length) != length) return defs;
    const char* text = reinterpret_cast<const char*>(bytes.data());
    // The buffer has no terminator, so length bounds the scan. After the last line start becomes
    // length + 1, which ends the loop whether or not the file closes with a newline.
    for (size_t start = 0; start <= length;) {
        size_t end = start;
        while (end < length && text[end] != '\n') end++;
        const CBString line = trimmed(text + start, end - start);
        start = end + 1;
        if (line.empty() || line[0] == ';') continue;
        if (!parseSubtitleLine(line, defs)) fprintf(stderr, "Bad line in subtitle file: %s\n", line.c_str());
    }
    return defs;
}

// The caller owns the result. Without an image or a renderer the texture stays null, and the draw
// loop passes over such an overlay.
SubAndTexture* VelmoraLabel::makeSubtitleOverlay(const CBString& text, const SubtitleDefs::Def& def)
{
    SubAndTexture* o = new SubAndTexture;
    AnimationInfo* anim = o->anim = new AnimationInfo;
    anim->tagged_name = text;
    anim->draw_rect.x = screen_w / 2;
    anim->draw_rect.y = def.y;
    parseTaggedString(anim);
    // Parsing may leave no colours or cells; the first colour must exist before the style's colour
    // is written to it, and that must happen before setupAnimationInfo.
    if (anim->cell_colours.empty()) anim->cell_colours.resize(1);
    if (anim->cell_count < 1) anim->cell_count = 1;
    anim->cell_colours[0] = def.colour;
    setupAnimationInfo(anim);
    anim->opacity = def.alpha;
    if (!anim->image || !renderer) return o;

    // Rounds up to a multiple of 16: 1366 becomes 1376, 640 stays 640.
    const int w = (screen_w + 15) & ~15, h = (screen_h + 15) & ~15;
    o->texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    const SDL_Rect bounds = {0, 0, w, h};
    SDL_Rect r = anim->draw_rect;
    if (!o->texture || !SDL_IntersectRect(&r, &bounds, &o->rect)) return o;
    // Skips the rows and columns clipped off at the top and left: with r.y at -5, rect.y is 0 and
    // the copy starts five rows down. The factor 4 is the bytes per ARGB8888 pixel.
    const unsigned char* pixels = static_cast<const unsigned char*>(anim->image->pixels) +
                                  size_t(o->rect.y - r.y) * size_t(anim->image->pitch) + size_t(o->rect.x - r.x) * 4;
    SDL_UpdateTexture(o->texture, &o->rect, pixels, anim->image->pitch);
    SDL_SetTextureBlendMode(o->texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureAlphaMod(o->texture, Uint8(def.alpha));
    return o;
}

// Returns 1 only after a quit event; a movie that cannot be opened returns 0, like one that ran to
// its end. Cues are taken out of subtitles as they are shown, so the caller's object is used up.
int VelmoraLabel::playMPEG(const CBString& name, bool click_skip, SubtitleDefs& subtitles)
{
    const size_t length = ScriptHandler::cBR->getFileLength(name);
    std::vector<unsigned char> bytes(length);
    if (length > 0x7fffffff || (length > 0 && ScriptHandler::cBR->getFile(name, bytes.data(), length) != length))
        bytes.clear();
    // The stream reads from bytes in place, so the vector must live until src is closed. The size
    // is passed as an int, hence the limit tested above.
    SDL_RWops* src = bytes.empty() ? nullptr : SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    SMPEG* mpeg = SMPEG_new_rwops(src, nullptr, 0, 0);
    if (SMPEG_error(mpeg)) {
        SMPEG_delete(mpeg);
        if (src) SDL_RWclose(src);
        return 0;
    }

    // Sound stays off until the output format is settled below.
    SMPEG_enableaudio(mpeg, 0);
    bool restore_audio = false;
    if (audio_open) {
        SDL_AudioSpec wanted;
        SDL_zero(wanted);
        if (SMPEG_wantedSpec(mpeg, &wanted)) {
            // A negative result is treated as failure and keeps the old format; a positive one
            // means a change that has to be undone after the movie.
            const int changed = matchAudioFormat(wanted.freq, wanted.format, wanted.channels);
            if (changed < 0) fprintf(stderr, "New format error, using old\n");
            restore_audio = changed > 0;
        }
        // Tested again after the format switch. The decoder is told the format in use, which may
        // differ from the one it wanted.
        if (audio_open) {
            SDL_AudioSpec actual;
            SDL_zero(actual);
            actual.freq = audio_freq;
            actual.format = audio_format;
            actual.channels = Uint8(audio_channels);
            SMPEG_actualSpec(mpeg, &actual);
            SMPEG_enableaudio(mpeg, 1);
        }
    }

    const int texture_w = (screen_w + 15) & ~15, texture_h = (screen_h + 15) & ~15;
    SDL_mutex* mutex = SDL_CreateMutex();
    if (renderer)
        video_texture =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_YV12, SDL_TEXTUREACCESS_STREAMING, texture_w, texture_h);
    if (video_texture) {
        SDL_SetTextureAlphaMod(video_texture, 255);
        SDL_SetTextureBlendMode(video_texture, SDL_BLENDMODE_BLEND);
    }
    if (!subtitles.empty()) overlays.assign(subtitles.numdefs(), nullptr);
    MovieFrameSlot slot;
    // Without a texture or a mutex the movie runs with its picture disabled, since the drawing
    // code below needs both.
    SMPEG_enablevideo(mpeg, video_texture && mutex ? 1 : 0);
    SMPEG_setdisplay(mpeg, UpdateMPEG, &slot, mutex);
    SMPEG_setvolume(mpeg, volume_on ? music_volume : 0);
    if (audio_open) hookMpegStream(mpeg);
    SMPEG_play(mpeg);

    int result = 0;
    bool stop = false, pressed = false, redraw = false;
    // Each pass handles events, then a due cue, then a new picture, so an overlay changed in this
    // pass can appear with that pass's picture.
    while (SMPEG_status(mpeg) == SMPEG_PLAYING) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
            case SDL_QUIT:
                result = 1;
                stop = true;
                break;
            case SDL_KEYUP:
                switch (e.key.keysym.sym) {
                case SDLK_RETURN:
                case SDLK_ESCAPE:
                case SDLK_SPACE: stop = true; break;
                case SDLK_f:
                    if (fullscreen_on) menu_windowCommand("menu_window");
                    else menu_fullCommand("menu_full");
                    break;
                case SDLK_m:
                    volume_on = !volume_on;
                    SMPEG_setvolume(mpeg, volume_on ? music_volume : 0);
                    printf("turned %s volume mute\n", volume_on ? "off" : "on");
                    fflush(stdout);
                    break;
                default: break;
                }
                break;
            // A click is a press and release with no motion between them; moving the mouse cancels
            // it.
            case SDL_MOUSEBUTTONDOWN: pressed = true; break;
            case SDL_MOUSEMOTION: pressed = false; break;
            case SDL_MOUSEBUTTONUP:
                if (pressed) stop = true;
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_RESIZED || e.window.event == SDL_WINDOWEVENT_MAXIMIZED) {
                    // Drops the press state and one queued button press, so that the release
                    // belonging to them does not count as a click on the movie.
                    SDL_PumpEvents();
                    pressed = false;
                    SDL_Event press;
                    SDL_PeepEvents(&press, 1, SDL_GETEVENT, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONDOWN);
                }
                break;
            default:
                // The tick is only noted here; the rerender is queued after the movie.
                if (e.type == SDL_USEREVENT + phase_tick) redraw = true;
                break;
            }
        }

        if (!subtitles.empty()) {
            SMPEG_Info info;
            SMPEG_getinfo(mpeg, &info);
            const float due = subtitles.next();
            // A negative time means no cue is left. One cue is taken per pass, so several due at
            // once follow in successive passes.
            if (due >= 0 && info.current_time >= due) {
                const Subtitle s = subtitles.pop();
                // A style no define line reaches has no overlay: dropped.
                if (s.style_no >= 0 && size_t(s.style_no) < overlays.size()) {
                    // The style's old overlay goes in either case, whether new text replaces it or
                    // an empty one ends it.
                    delete overlays[size_t(s.style_no)];
                    overlays[size_t(s.style_no)] =
                        s.text.empty() ? nullptr : makeSubtitleOverlay(s.text, subtitles.defs[size_t(s.style_no)]);
                }
            }
        }

        if (slot.ready) {
            SDL_LockMutex(mutex);
            slot.ready = 0;
            SDL_RenderClear(renderer);
            const SMPEG_Frame* f = slot.frame;
            const int fw = f->image_width, fh = f->image_height;
            const int cw = (fw + 1) / 2, ch = (fh + 1) / 2;
            // The planes lie one after another as Y, V, U, with chroma halved and rounded up. A
            // 352x240 frame has 84480 bytes of Y, then 21120 each of V and U; the upload call
            // takes U before V.
            const unsigned char* y = f->image;
            const unsigned char* v = y + size_t(fw) * fh;
            const unsigned char* u = v + size_t(cw) * ch;
            const SDL_Rect part = {0, 0, std::min(fw, texture_w), std::min(fh, texture_h)};
            SDL_UpdateYUVTexture(video_texture, &part, y, fw, u, cw, v, cw);
            const SDL_Rect to = {2, 2, part.w * 2, part.h * 2};
            SDL_RenderCopy(renderer, video_texture, &part, &to);
            for (SubAndTexture* o : overlays)
                if (o && o->texture) SDL_RenderCopy(renderer, o->texture, &o->rect, &o->rect);
            // The upload has already copied the pixels, so the decoder need not wait while the
            // picture is presented.
            SDL_UnlockMutex(mutex);
            SDL_RenderPresent(renderer);
        }
        SDL_Delay(10);
        // A request to stop ends the loop only when the script allowed skipping.
        if (stop && click_skip) break;
    }

    // Key releases during the movie were consumed by the loop above, so a held key's state could
    // otherwise stay set.
    ctrl_keys_down = 0;
    // The music hook is removed before the decoder it plays from is deleted, and the stream is
    // closed only after that, because the decoder was reading from it.
    SMPEG_stop(mpeg);
    if (audio_open) unhookMusic();
    SMPEG_delete(mpeg);
    SDL_RWclose(src);
    if (video_texture) SDL_DestroyTexture(video_texture);
    // Reset because the next movie tests this pointer even when it creates no texture.
    video_texture = nullptr;
    SDL_DestroyMutex(mutex);
    if (restore_audio) matchAudioFormat(44100, AUDIO_S16LSB, 2);
    clearOverlays();
    // The game's own picture comes back at the next frame.
    needs_present = true;
    if (redraw) queueRerender();
    return result;
}

// All arguments are read before the music stops and the movie starts. Skipping needs exactly 1,
// and the subtitle file is optional. A quit during the movie is carried out here through
// endCommand.
int VelmoraLabel::mpegplayCommand(const CBString&)
{
    const CBString name = script_h.readStrValue();
    const bool click_skip = script_h.readIntValue() == 1;
    SubtitleDefs subtitles;
    if (script_h.hasMoreArgs()) subtitles = parseSubtitles(script_h.readStrValue());
    stopBGM(false);
    if (playMPEG(name, click_skip, subtitles)) endCommand("end");
    return cmd_continue;
}

int VelmoraLabel::playAVI(const CBString&, bool)
{
    fprintf(stderr, "avi command is disabled.\n");
    return 0;
}

// Still reads both arguments, so the script continues after them, and still stops the music,
// although playAVI only prints a message.
int VelmoraLabel::aviCommand(const CBString&)
{
    const CBString name = script_h.readStrValue();
    const bool click_skip = script_h.readIntValue() == 1;
    stopBGM(false);
    playAVI(name, click_skip);
    return cmd_continue;
}
