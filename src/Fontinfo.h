// A text window's layout state.
#ifndef VELMORA_FONTINFO_H
#define VELMORA_FONTINFO_H

class Fontinfo {
public:
    // Style that text starts in, for every window (face slot bits).
    static int default_encoding;
};

#endif
