#pragma once
// Texts of the mode and error numbers a module reports.
#include <QString>

namespace tavo {

// The mode's text, or "Неизвестная режим : <number>".
QString mode_text(uint number);

// Empty for 0 (no error); otherwise the error's text, or
// "Неизвестная ошибка : <number>".
QString error_text(uint number);

} // namespace tavo
