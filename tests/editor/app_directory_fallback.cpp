// The program folder for tests that run without the main frame, which normally owns it;
// weak, so the frame's own definition wins wherever it is linked in.
#include "app/app_directory.h"

__attribute__((weak)) QString g_appDirectory;
