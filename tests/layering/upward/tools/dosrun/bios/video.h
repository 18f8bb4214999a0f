#pragma once
// The BIOS's screen, which the processor below it must not know.
