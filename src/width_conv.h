// Half-width <-> full-width conversion of ASCII, the space and katakana, in
// the script's encoding.
#ifndef VELMORA_WIDTH_CONV_H
#define VELMORA_WIDTH_CONV_H

#include "CBString.h"

// Low bytes of the full-width forms (OR 0x3000) of U+FF65 to U+FF9F.
extern const unsigned short han2zen_table[59];
// Low bytes of the half-width forms (OR 0xFF00) of U+309B to U+30FC; 0 where
// there is no single half-width character.
extern const unsigned short zen2han_table[98];

CBString hantozen(const CBString& s);
CBString zentohan(const CBString& s);

#endif
