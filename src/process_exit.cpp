#include "process_exit.h"

#include <cstdio>
#include <cstdlib>

static void (*exit_hook)(int) = nullptr;

void setExitHook(void (*hook)(int)) { exit_hook = hook; }

void exitProcess(int status)
{
    fflush(stdout);
    fflush(stderr);
    if (exit_hook) exit_hook(status);
    exit(status);
}
