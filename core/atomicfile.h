#pragma once
// Replacing a small file as a whole, so that a failed write never leaves half a file behind.
#include <QByteArray>
#include <QString>

// Writes bytes to a temporary file that then replaces the one at path; on any failure the old file stays and
// the result is false. A file whose permission bits forbid writing is left alone (false).
bool write_file_atomically(const QString &path, const QByteArray &bytes);
