#pragma once
// The one text codec for every byte string exchanged with modules and
// method databases.
class QTextCodec;

// "CP1251", obtained on first use and kept for the process lifetime.
QTextCodec *device_codec();
