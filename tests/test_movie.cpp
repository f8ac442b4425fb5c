// Movies and subtitles in the engine: the subtitle file, the movie player's
// own event loop (events queued before it starts reach it at its first
// pass), the picture it presents, and the mixer afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "movie_fixtures.h"
#include "sound_test_support.h"

namespace {

// The subtitle entries in the order the player takes them.
std::vector<std::string> drain(SubtitleDefs& defs)
{
    // Empties defs: the loop pops entries until next() turns negative, which means none is left.
    // Each entry becomes "time style text".
    std::vector<std::string> out;
    while (defs.next() >= 0) {
        const Subtitle s = defs.pop();
        char head[64];
        snprintf(head, sizeof head, "%g %d ", s.time, s.style_no);
        out.push_back(head + std::string(s.text.c_str()));
    }
    return out;
}

std::string badLine(const std::string& line) { return "Bad line in subtitle file: " + line + "\n"; }

}  // namespace

TEST(Subtitles, FileIsParsedIntoStylesAndTimedEntries)
{
    struct Case {
        const char* what;
        std::string file;
        // A subtitle line yields two entries, its text at the start time and an empty text at the
        // end time that clears the style: "1,2,0, hello world" gives "1 0 hello world" and "2 0 ".
        std::vector<std::string> entries;
        std::string err;
    } cases[] = {
        {"comments, blank lines and trimming",
         "; a comment\n\n  \t\r\n  1,2,0, hello world \r\n;2,3,0,commented out\n",
         {"1 0 hello world", "2 0 "},
         ""},
        {"commas in the text stay", "0.5,1.25,3,one, two, three\n", {"0.5 3 one, two, three", "1.25 3 "}, ""},
        {"leading numbers, the rest ignored", " 1.5s, 2x ,\t2 style, text\n", {"1.5 2 text", "2 2 "}, ""},
        {"out of time order", "5,6,0,late\n1,2,0,early\n", {"1 0 early", "2 0 ", "5 0 late", "6 0 "}, ""},
        // Back to back: the first line's end does not clear the second.
        {"end before start at one time", "2,3,0,second\n1,2,0,first\n", {"1 0 first", "2 0 ", "2 0 second", "3 0 "},
         ""},
        {"bad lines are reported and skipped",
         "1,2,0\nx,2,0,no time\n1,2,-1,negative style\n1,2,256,huge style\n1,2,,empty style\n3,4,0,good\n",
         {"3 0 good", "4 0 "},
         badLine("1,2,0") + badLine("x,2,0,no time") + badLine("1,2,-1,negative style") +
             badLine("1,2,256,huge style") + badLine("1,2,,empty style")},
        {"bad define lines", "define 0,10\ndefine -3,10,#ffffff\ndefine 9999999999,1,#ffffff\ndefine q,1,#ffffff\n",
         {},
         badLine("define 0,10") + badLine("define -3,10,#ffffff") + badLine("define 9999999999,1,#ffffff") +
             badLine("define q,1,#ffffff")},
    };
    for (const Case& c : cases) {
        EngineFixture f("*define\ngame\n*start\nend\n", 0, nullptr, [&](TempDir& d) { d.write("s.txt", c.file); });
        SubtitleDefs defs;
        const Outcome o = run([&] { defs = f.e->parseSubtitles("s.txt"); });
        // A bad line is dropped with a message and the lines after it are still read, so parsing
        // must not exit.
        EXPECT_FALSE(o.exited) << c.what;
        EXPECT_EQ(c.err, o.err) << c.what;
        EXPECT_EQ(c.entries, drain(defs)) << c.what;
    }
}

TEST(Subtitles, DefineLinesMakeTheStyleTable)
{
    EngineFixture f("*define\ngame\n*start\nend\n", 0, nullptr, [](TempDir& d) {
        d.write("s.txt",
                "define 2, 900, #ff8000\n"
                "define 0,10, #102030 ,128\n"
                "define 0,20,#405060,300\n"  // redefined; opacity kept in range
                "define 3,30,#000000,-5\n");
    });
    SubtitleDefs defs;
    const Outcome o = run([&] { defs = f.e->parseSubtitles("s.txt"); });
    EXPECT_EQ("", o.err);
    // The table reaches up to the highest style number, 3, so it has four rows; style 1, never
    // defined, is all zero. The size is asserted because the loop below indexes rows 0 to 3.
    ASSERT_EQ(4u, defs.numdefs());
    struct Want {
        int y, alpha, r, g, b;
    } want[] = {{20, 255, 0x40, 0x50, 0x60}, {0, 0, 0, 0, 0}, {900, 255, 0xff, 0x80, 0}, {30, 0, 0, 0, 0}};
    // A left-out opacity means 255; 300 is held to 255 and -5 to 0. For style 0 the second
    // definition wins, hence a y of 20 and not 10.
    for (size_t i = 0; i < 4; i++) {
        const SubtitleDefs::Def& d = defs.defs[i];
        EXPECT_EQ(want[i].y, d.y) << i;
        EXPECT_EQ(want[i].alpha, d.alpha) << i;
        EXPECT_EQ(want[i].r, d.colour.r) << i;
        EXPECT_EQ(want[i].g, d.colour.g) << i;
        EXPECT_EQ(want[i].b, d.colour.b) << i;
    }
    EXPECT_TRUE(f.e->parseSubtitles("missing.txt").empty());
    EXPECT_EQ(0u, f.e->parseSubtitles("missing.txt").numdefs());
}

TEST(Subtitles, BadColourStopsTheProgram)
{
    EngineFixture f("*define\ngame\n*start\nend\n", 0, nullptr,
                    [](TempDir& d) { d.write("s.txt", "define 0,10,white\n"); });
    // A colour that cannot be read is fatal, with status -1, unlike the malformed lines that are
    // only reported.
    const Outcome o = run([&] { f.e->parseSubtitles("s.txt"); });
    EXPECT_TRUE(o.exited);
    EXPECT_EQ(-1, o.status);
    EXPECT_NE(std::string::npos, o.err.find("readColour")) << o.err;
}

namespace {

// A 640x480 game with a window and renderer under the dummy video driver,
// the default face and the mixer on the disk driver.
class MoviePlayer {
public:
    explicit MoviePlayer(const std::function<void(TempDir&)>& files = nullptr)
        : f(";mode320\n*define\ngame\n*start\nmpegplay \"m.mpg\",0\nsay \"after\"\nend\n",
            engine_face | engine_screen | engine_audio, nullptr, files)
    {
        // SDL reads the driver name when the video subsystem starts, so the variable has to be set
        // before that.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        f.e->app_window = SDL_CreateWindow("movie", 0, 0, 640, 480, 0);
        f.e->renderer = SDL_CreateRenderer(f.e->app_window, -1, 0);
        SDL_RenderSetLogicalSize(f.e->renderer, 640, 480);
    }
    ~MoviePlayer()
    {
        // The renderer goes before the window it draws to. The member f is destroyed after this
        // body, so the engine's pointers are cleared to keep anything that runs then from reaching
        // freed objects.
        SDL_DestroyRenderer(f.e->renderer);
        SDL_DestroyWindow(f.e->app_window);
        f.e->renderer = nullptr;
        f.e->app_window = nullptr;
    }
    void addMovie(const std::string& movie, const std::string& as = "m.mpg")
    {
        const std::string path = movieFile(movie);
        ASSERT_FALSE(path.empty()) << "ffmpeg could not make " << movie;
        f.dir.write(as, fileBytes(path));
    }
    // Plays the movie after queueing the events; its result and how long it took.
    int play(const std::string& name, bool skip, const std::vector<SDL_Event>& events, double& seconds,
             const char* subtitles = nullptr)
    {
        // Drops events left by creating the window or by an earlier case, which the player would
        // otherwise take before the ones queued here.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        for (SDL_Event e : events) SDL_PushEvent(&e);
        SubtitleDefs defs;
        // Parsed outside run() and before the clock starts, so outcome and seconds cover the
        // playback alone.
        if (subtitles) defs = f.e->parseSubtitles(subtitles);
        const auto start = std::chrono::steady_clock::now();
        // Stays -1 if playMPEG exits instead of returning, a value no test here expects.
        int result = -1;
        outcome = run([&] { result = f.e->playMPEG(name.c_str(), skip, defs); });
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return result;
    }
    // The presented picture, 640x480 ARGB.
    std::vector<Uint32> screen()
    {
        std::vector<Uint32> pixels(640 * 480);
        EXPECT_EQ(0, SDL_RenderReadPixels(f.e->renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), 640 * 4));
        return pixels;
    }

    EngineFixture f;
    Outcome outcome;
};

SDL_Event event(Uint32 type, SDL_Keycode sym = 0)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    if (type == SDL_KEYUP || type == SDL_KEYDOWN) {
        e.key.keysym.sym = sym;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    } else if (type == SDL_MOUSEBUTTONDOWN || type == SDL_MOUSEBUTTONUP) {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        // Press and release lie at (100, 100) and the motion at (120, 120), so a motion between
        // them takes the pointer away and the pair no longer counts as a click.
        e.button.x = e.button.y = 100;
    } else if (type == SDL_MOUSEMOTION) {
        e.motion.x = e.motion.y = 120;
    }
    return e;
}

}  // namespace

TEST(MoviePlayback, SkipKeysClicksAndCloseRequests)
{
    MoviePlayer p;
    p.addMovie("blue64", "short.mpg");
    p.addMovie("long64", "long.mpg");
    const SDL_Event down = event(SDL_MOUSEBUTTONDOWN), up = event(SDL_MOUSEBUTTONUP);
    struct Case {
        const char* what;
        std::vector<SDL_Event> events;
        bool skip;
        // Cases that should stop early play the long movie and must be done within 15 seconds, so
        // that movie has to last longer than that to prove anything. The others play the short one
        // and must take more than 0.8 seconds.
        bool ends_early;  // else it plays its whole second
        // 1 reports a close request. It is returned even when the movie is not skippable, though
        // the movie then plays to its end first.
        int result;
    } cases[] = {
        {"Return released", {event(SDL_KEYDOWN, SDLK_RETURN), event(SDL_KEYUP, SDLK_RETURN)}, true, true, 0},
        {"Escape released", {event(SDL_KEYUP, SDLK_ESCAPE)}, true, true, 0},
        {"Space released", {event(SDL_KEYUP, SDLK_SPACE)}, true, true, 0},
        {"a click", {down, up}, true, true, 0},
        {"close request", {event(SDL_QUIT)}, true, true, 1},
        {"Return only pressed", {event(SDL_KEYDOWN, SDLK_RETURN)}, true, false, 0},
        {"other keys", {event(SDL_KEYUP, SDLK_a), event(SDL_KEYUP, SDLK_m), event(SDL_KEYUP, SDLK_m)}, true, false, 0},
        {"press, move, release", {down, event(SDL_MOUSEMOTION), up}, true, false, 0},
        {"Return when not skippable", {event(SDL_KEYUP, SDLK_RETURN), down, up}, false, false, 0},
        {"close request when not skippable", {event(SDL_QUIT)}, false, false, 1},
    };
    for (const Case& c : cases) {
        double seconds = 0;
        const int result = p.play(c.ends_early ? "long.mpg" : "short.mpg", c.skip, c.events, seconds);
        EXPECT_EQ(c.result, result) << c.what;
        if (c.ends_early) EXPECT_LT(seconds, 15) << c.what;
        else EXPECT_GT(seconds, 0.8) << c.what;
        // The player must leave no texture or overlay behind however the movie ended, as the next
        // case starts from the same globals.
        EXPECT_EQ(nullptr, video_texture) << c.what;
        EXPECT_TRUE(overlays.empty()) << c.what;
    }
    // The mute key printed its state both times and left the sound on.
    EXPECT_TRUE(p.f.e->volume_on);
}

TEST(MoviePlayback, MissingOrUndecodableMovieEndsAtOnceQuietly)
{
    MoviePlayer p([](TempDir& d) { d.write("tone.wav", waveFile(0.5)); });
    // A name with no file and a sound file with no picture both give 0, the same result as a movie
    // played through.
    for (const char* name : {"none.mpg", "tone.wav"}) {
        double seconds = 0;
        EXPECT_EQ(0, p.play(name, false, {}, seconds)) << name;
        EXPECT_LT(seconds, 5) << name;
        EXPECT_EQ("", p.outcome.err) << name;
    }
}

TEST(MoviePlayback, CloseRequestQuitsAfterTheMovieAndSavesSettings)
{
    MoviePlayer p;
    p.addMovie("blue64");
    SDL_Event quit = event(SDL_QUIT);
    // Queued directly, since the script and not play() starts this movie. The script's movie
    // cannot be skipped, so the request is kept until the end and only then quits the game.
    SDL_PushEvent(&quit);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, p.f.run("start"));
    EXPECT_GT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.8);
    // The script stops at the movie: its say line is never reached.
    EXPECT_EQ(std::string::npos, p.f.out.find("after")) << p.f.out;
    EXPECT_TRUE(std::filesystem::exists(p.f.dir.at("envdata")));
}

TEST(MoviePlayback, PresentedFrameShowsTheMovieAndItsSubtitles)
{
    MoviePlayer p([](TempDir& d) {
        d.write("subs.txt",
                "define 0,200,#ffffff\n"
                "define 1,260,#ff0000\n"
                "define 2,320,#ffffff\n"
                "define 3,380,#ffffff,128\n"
                "0,99,0,:s/20,20,0;#000000 MMMMMMMMMM\n"
                "0.2,99,0,:s/20,20,0;#000000 i\n"  // replaces the wide line of its style
                "0,99,1,:s/20,20,0;#000000 MMMM\n"
                "0,0.2,2,:s/20,20,0;#000000 MMMM\n"  // gone by the end
                "0,99,3,:s/20,20,0;#000000 MMMM\n"
                "0,99,7,:s/20,20,0;#000000 no such style\n");
    });
    p.addMovie("blue64");
    double seconds = 0;
    EXPECT_EQ(0, p.play("m.mpg", false, {}, seconds, "subs.txt"));
    // Style 7 lies past the last defined style, 3; its line is dropped without a message.
    EXPECT_EQ("", p.outcome.err);
    const std::vector<Uint32> s = p.screen();
    auto at = [&](int x, int y) { return s[size_t(y) * 640 + size_t(x)] & 0xffffff; };
    // MPEG coding and the colour conversion shift values a little, so each channel may be off by
    // up to 24.
    auto near = [](Uint32 got, Uint32 want) {
        for (int shift : {0, 8, 16})
            if (std::abs(int(got >> shift & 0xff) - int(want >> shift & 0xff)) > 24) return false;
        return true;
    };
    // The 64x48 movie drawn twice its size at (2, 2); black elsewhere.
    EXPECT_TRUE(near(at(60, 50), 0x2040c0)) << std::hex << at(60, 50);
    EXPECT_TRUE(near(at(3, 3), 0x2040c0)) << std::hex << at(3, 3);
    // Doubled to 128x96 at (2, 2), the movie covers columns 2 to 129 and rows 2 to 97; this point
    // and the next lie outside.
    EXPECT_EQ(0u, at(0, 0));
    EXPECT_EQ(0u, at(140, 50));
    // The brightest pixel of a band of rows and columns.
    auto brightest = [&](int x0, int x1, int y0, int y1) {
        // Brightness is the sum of the three channels, and the upper bounds are exclusive. The
        // search starts from black, so a band with nothing drawn gives 0.
        Uint32 best = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                const Uint32 v = at(x, y);
                if ((v >> 16 & 0xff) + (v >> 8 & 0xff) + (v & 0xff) > (best >> 16 & 0xff) + (best >> 8 & 0xff) + (best & 0xff))
                    best = v;
            }
        return best;
    };
    // Style 0: only the narrow replacement, from the centre.
    EXPECT_EQ(0xffffffu, brightest(320, 340, 200, 230));
    // The ten M's would reach well past column 350, so black here shows that the wide line was
    // replaced and not left under the new one.
    EXPECT_EQ(0u, brightest(350, 640, 195, 235));
    EXPECT_EQ(0u, brightest(0, 320, 195, 235));
    // Style 1 at the same time, in its own colour.
    EXPECT_EQ(0xff0000u, brightest(320, 420, 260, 290));
    // Style 2 was cleared; style 3 is half transparent over black.
    EXPECT_EQ(0u, brightest(0, 640, 315, 355));
    const Uint32 half = brightest(320, 420, 380, 410);
    // White at opacity 128 over black gives 255 * 128 / 255 = 128 per channel; 8 either way allows
    // for rounding.
    EXPECT_NEAR(128, int(half & 0xff), 8) << std::hex << half;
}

TEST(MoviePlayback, MixerComesBackToTheGameFormat)
{
    MoviePlayer p([](TempDir& d) { d.write("tone.wav", waveFile(0.5)); });
    p.addMovie("blue64_22k");
    ASSERT_TRUE(p.f.e->audio_open);
    // The game's own rate, which the same check after the movie must find again.
    ASSERT_EQ(44100, p.f.e->audio_freq);
    p.f.e->playSound("tone.wav", 6, true, 1);
    // The chunk must exist now, or its absence after the movie would prove nothing.
    ASSERT_NE(nullptr, p.f.e->channel_chunks[1]);
    double seconds = 0;
    EXPECT_EQ(0, p.play("m.mpg", false, {}, seconds));
    EXPECT_EQ(std::string::npos, p.outcome.err.find("New format error")) << p.outcome.err;
    EXPECT_TRUE(p.f.e->audio_open);
    EXPECT_EQ(44100, p.f.e->audio_freq);
    EXPECT_EQ(2, p.f.e->audio_channels);
    EXPECT_EQ(AUDIO_S16LSB, p.f.e->audio_format);
    // Reopening the mixer stopped the effect; its chunk went with it.
    EXPECT_EQ(nullptr, p.f.e->channel_chunks[1]);
    // Playing on the same channel again shows that the reopened mixer takes sounds.
    EXPECT_EQ(2, p.f.e->playSound("tone.wav", 6, false, 1));
}
