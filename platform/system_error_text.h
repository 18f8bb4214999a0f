#pragma once
// The system's error codes as the user reads them: in Chinese for the common cases (not
// found, no permission, disk full, read-only), the system's own text otherwise.

#include <QString>

QString SystemErrorText(int error);

// Why a file cannot be opened for reading: the error of an attempt made now.
QString OpenForReadingErrorText(const QString& path);
