#include "ligatures.h"

// No ligatures are defined until the face code installs its table.
void ClearLigatures() {}
