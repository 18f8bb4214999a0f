// A platform file that reaches up into the application.
#include "app/quill_app.h"
