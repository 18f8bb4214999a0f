#pragma once
// The folder of the running IDE program, without a trailing separator. Empty until the
// main frame is created; the templates and the relay are found through it.

#include <QString>

extern QString g_appDirectory;
