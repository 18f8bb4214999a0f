// A host file that reaches sideways into the processor.
#include "cpu/memory.h"
