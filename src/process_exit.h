// Every exit of the process goes through exitProcess, so that tests can
// observe it (a hook replaces the real exit).
#ifndef VELMORA_PROCESS_EXIT_H
#define VELMORA_PROCESS_EXIT_H

[[noreturn]] void exitProcess(int status);

// From a signal handler: ends the process at once, flushing nothing.
[[noreturn]] void exitProcessFromSignal(int status);

// With a hook set, exitProcess calls it instead of exiting; the hook must not
// return (tests throw from it). Null restores the real exit.
void setExitHook(void (*hook)(int status));

#endif
