// A page as the printer and PCX encoders take it: one colour number per
// pixel, rows from the top, as the raster drawing device leaves it.
#pragma once

#include "platform/picture.h"
