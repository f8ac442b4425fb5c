// Command-line and option-file handling of the program.
#ifndef VELMORA_OPTIONS_H
#define VELMORA_OPTIONS_H

#include "CBString.h"

class VelmoraLabel;

// Reads one option file (a long option per line); a file that does not open is skipped.
void parseOptionFile(const char* path, VelmoraLabel& engine, CBString& script_name);
// Handles args[1] to args[count - 1]; args[0] is never read.
void parseOptions(int count, char** args, VelmoraLabel& engine, CBString& script_name);
[[noreturn]] void optionHelp();
[[noreturn]] void optionVersion();

#endif
