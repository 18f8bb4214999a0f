// A toolkit-free file that uses the toolkit.
#include <QString>
