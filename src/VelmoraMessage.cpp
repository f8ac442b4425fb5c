#include "VelmoraMessage.h"

#include <cstdio>

#include "platform.h"

int VelmoraFallbackMessage(MessageType type, const char* title, const char* text)
{
    const char* heading = type == message_error ? "Error" : type == message_warning ? "Warning" : "Note";
    FILE* out = type == message_error || type == message_warning ? stderr : stdout;
    fprintf(out, "** %s ** %s\n", heading, title);
    fprintf(out, "%s\n\n", text);
    fflush(out);
    return 0;
}

int VelmoraMessage(MessageType type, const char* title, const char* text, SDL_Window*)
{
    VelmoraFallbackMessage(type, title, text);
    platformAlert(type, title, text);
    return 0;
}
