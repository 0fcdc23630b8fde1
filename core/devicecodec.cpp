/*
 * Looks the codec up once and hands out the same pointer.
 */
#include "devicecodec.h"

#include <QTextCodec>

QTextCodec *device_codec()
{
    static QTextCodec *const codec = QTextCodec::codecForName("CP1251");
    return codec;
}
