#include "process_exit.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "sanitizer.h"
#ifdef VELMORA_ASAN
#include <sanitizer/lsan_interface.h>
#endif

static void (*exit_hook)(int) = nullptr;

void setExitHook(void (*hook)(int)) { exit_hook = hook; }

void exitProcess(int status)
{
    // Every file the engine writes is complete and closed by now, so only the
    // buffered streams are left. The exit handlers would wait for SDL's audio
    // thread to drain the device (a quarter of a second at our buffer size)
    // and run destructors while that thread may still call the mixer hooks:
    // the process ends at once instead.
    fflush(nullptr);
    if (exit_hook) exit_hook(status);
#ifdef VELMORA_ASAN
    // _exit skips the leak check that the sanitizer runs at exit.
    __lsan_do_leak_check();
#endif
    _exit(status);
}

void exitProcessFromSignal(int status) { _exit(status); }
