// A processor file that reaches up into the BIOS, found from the runner's top.
#include "bios/video.h"
