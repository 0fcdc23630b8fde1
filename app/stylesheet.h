#pragma once
// The application stylesheet embedded as ":/celvane.qss".
#include <QString>

// The text up to the first NUL, or nothing (with a debug message) when it cannot be opened.
QString read_stylesheet(const QString &path = QStringLiteral(":/celvane.qss"));
