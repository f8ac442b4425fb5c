// Message boxes: printed on the console, then shown as a system alert.
#ifndef VELMORA_VELMORAMESSAGE_H
#define VELMORA_VELMORAMESSAGE_H

struct SDL_Window;

enum MessageType { message_error = 0, message_warning = 1, message_note = 2 };

int VelmoraFallbackMessage(MessageType type, const char* title, const char* text);
int VelmoraMessage(MessageType type, const char* title, const char* text, SDL_Window* window);

#endif
