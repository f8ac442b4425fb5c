// The event loop: drives the script, input and presentation.
#include "VelmoraLabel.h"

// The script does not run yet: start-up ends once the script is loaded.
void VelmoraLabel::eventLoop() {}
