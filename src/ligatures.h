// The ligature table: sequences of characters drawn as one glyph.
#ifndef VELMORA_LIGATURES_H
#define VELMORA_LIGATURES_H

// Removes every ligature (the define-section reset starts without any).
void ClearLigatures();

#endif
