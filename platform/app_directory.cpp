#include "platform/app_directory.h"

QString g_appDirectory;
