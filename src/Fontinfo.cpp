#include "Fontinfo.h"

int Fontinfo::default_encoding = 0;
