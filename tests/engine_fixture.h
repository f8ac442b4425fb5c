// An engine object over a script written by the test into a temporary
// folder; it never opens SDL's video. A few parts some tests need come on
// request: a face and the font system, screen surfaces, the mixer, a clock.
#ifndef VELMORA_ENGINE_FIXTURE_H
#define VELMORA_ENGINE_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VelmoraLabel.h"
#include "encoding.h"
#include "font.h"
#include "pixel_test_support.h"
#include "script_fixture.h"
#include "test_support.h"

enum EnginePart {
    engine_cp932 = 1 << 0,   // the script as CP932, found by its first name and read from its numbered part
    engine_face = 1 << 1,    // DejaVu Sans Mono as the default face, and the font system started
    engine_screen = 1 << 2,  // screen surfaces and a text layer of the game's size
    engine_audio = 1 << 3,   // the mixer open on SDL's disk driver, writing to captureFile()
};

class EngineFixture {
public:
    // files, when given, writes more of the game folder before the script is opened.
    explicit EngineFixture(const std::string& script, int parts = 0, Uint64 (*clock)() = nullptr,
                           const std::function<void(TempDir&)>& files = nullptr)
        : e(new VelmoraLabel), parts_(parts)
    {
        if (files) files(dir);
        if (parts & engine_cp932) dir.write("0.txt", "");
        dir.write(parts & engine_cp932 ? "0.t" : "0.u", script);
        if (parts & engine_face) dir.write("default.ttf", fileBytes(mono_file));
        if (parts & engine_audio) {
            setenv("SDL_AUDIODRIVER", "disk", 1);
            setenv("SDL_DISKAUDIOFILE", captureFile().c_str(), 1);
            SDL_Init(SDL_INIT_AUDIO | SDL_INIT_TIMER);
        }
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        if (clock) e->clock_source = clock;
        e->archive_paths.add(dir.path());
        e->script_h.save_path = dir.path() + "/";
        loaded = e->open(nullptr) == 0;
        e->initLocale();
        encoding = file_encoding;
        if (parts & engine_screen) {
            for (SDL_Surface** s : surfaces()) *s = screenSurface(e->screen_w, e->screen_h);
            e->text_layer.cell_count = 1;
            e->text_layer.allocImage(e->screen_w, e->screen_h);
            e->text_layer.fill(0, 0, 0, 0);
        }
        if (parts & engine_face) InitialiseFontSystem(&e->archive_paths);
        e->defineresetCommand("definereset");
        e->readToken();
        if (parts & engine_audio) e->openAudio(44100, AUDIO_S16LSB, 2);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
    }
    ~EngineFixture()
    {
        if (parts_ & engine_screen)
            for (SDL_Surface** s : surfaces()) SDL_FreeSurface(*s), *s = nullptr;
        releaseEngine(e, encoding);
        if (parts_ & engine_face) {
            Fonts.init(nullptr);
            ligature_lookup = nullptr;
        }
        if (parts_ & engine_audio) {
            Mix_CloseAudio();
            SDL_Quit();
        }
    }
    EngineFixture(const EngineFixture&) = delete;
    EngineFixture& operator=(const EngineFixture&) = delete;

    // Runs the script from the label until it suspends, keeping what it
    // printed; the exit status when it ended the process, else -1000.
    int run(const char* label)
    {
        const Outcome o = ::run([&] {
            e->setCurrentLabel(label);
            e->readToken();
            e->executeLabel();
            settle();
        });
        out = o.out;
        err = o.err;
        return o.exited ? o.status : -1000;
    }
    // Runs the phases of a running transition, as the event loop would,
    // until it has ended and the script waits for something else.
    void settle()
    {
        for (int i = 0; i < 100000 && (e->wait_state_flags & wait_stepped); i++) e->timerEvent();
    }
    std::string str(int no) { return std::string(e->script_h.getVariableData(no).str); }
    int num(int no) { return e->script_h.getVariableData(no).num; }

    std::vector<SDL_Surface**> surfaces()
    {
        return {&e->composite_surface,     &e->upload_surface,        &e->textless_screen_surface,
                &e->transition_to_surface, &e->transition_from_surface, &e->transition_work_surface};
    }
    std::string captureFile() const { return dir.at("capture.raw"); }

    TempDir dir;
    std::unique_ptr<VelmoraLabel> e;
    Encoding* encoding = nullptr;
    bool loaded = false;
    std::string out, err;

private:
    int parts_;
};

#endif
