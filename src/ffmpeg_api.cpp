/*
 * Opens the FFmpeg shared libraries at run time and looks up each listed function by name, once,
 * on the first ffmpegApi() call; later calls return the same outcome, a full table or null.
 */
#include <dlfcn.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#define VELMORA_FFMPEG_TABLE_ONLY
#include "ffmpeg_api.h"

#include <type_traits>

const FfmpegApi* ffmpeg_api = nullptr;

#define VELMORA_SONAME(lib, major) "lib" lib ".so." AV_STRINGIFY(major)

static FfmpegApi* openFfmpeg()
{
    // Dependencies come before the libraries that need them. The major version is that of the
    // headers compiled against, so that struct layouts agree: a LIBAVUTIL_VERSION_MAJOR of 58
    // gives "libavutil.so.58".
    static const char* const names[] = {
        VELMORA_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
        VELMORA_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
        VELMORA_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),
        VELMORA_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
        VELMORA_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR),
    };
    void* libraries[5];
    for (int i = 0; i < 5; i++)
        if (!(libraries[i] = dlopen(names[i], RTLD_NOW | RTLD_LOCAL))) return nullptr;
    static FfmpegApi api;
    bool complete = true;
    auto find = [&](auto& pointer, const char* name) {
        for (void* library : libraries)
            if (void* f = dlsym(library, name)) {
                pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(f);
                return;
            }
        complete = false;
    };
#define VELMORA_FFMPEG_FIND(name) find(api.name, #name);
    VELMORA_FFMPEG_FUNCTIONS(VELMORA_FFMPEG_FIND)
#undef VELMORA_FFMPEG_FIND
    return complete ? &api : nullptr;
}

const FfmpegApi* ffmpegApi()
{
    static const FfmpegApi* api = openFfmpeg();
    return api;
}
