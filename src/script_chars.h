// Character classes shared by the tokenizer and the operand parser.
#ifndef VELMORA_SCRIPT_CHARS_H
#define VELMORA_SCRIPT_CHARS_H

namespace script_chars {

inline bool isBlank(char c) { return c == ' ' || c == '\t'; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isWordStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
inline bool isWordChar(char c) { return isWordStart(c) || isDigit(c); }
inline char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

}  // namespace script_chars

#endif
