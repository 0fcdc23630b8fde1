/*
 * Builds wire frames byte by byte and computes their checksum without calling the codec, so tests
 * can compare the codec with separate code.
 */
#include "test_frames.h"

namespace testing_frames {

std::uint8_t bitwise_crc8(const QByteArray &bytes)
{
    std::uint8_t crc = 0;
    for (char c : bytes) {
        auto data = static_cast<std::uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit) {
            // Bits enter lowest first: the single byte 0x01 gives 0x5E.
            if ((crc ^ data) & 1)
                crc = static_cast<std::uint8_t>((crc >> 1) ^ 0x8C);
            else
                crc = static_cast<std::uint8_t>(crc >> 1);
            data = static_cast<std::uint8_t>(data >> 1);
        }
    }
    return crc;
}

QByteArray frame(
    std::uint8_t start, std::uint8_t channel, std::uint8_t sequence, std::uint8_t type, const QByteArray &data)
{
    QByteArray bytes;
    bytes.append(char(start));
    bytes.append(char(channel));
    bytes.append(char(0x2B));
    bytes.append(char(sequence));
    bytes.append(char(type));
    // Low byte first: 300 bytes of data give 2C 01.
    bytes.append(char(data.size() & 0xFF));
    bytes.append(char((data.size() >> 8) & 0xFF));
    bytes.append(data);
    // The checksum covers all bytes before it, start byte included.
    bytes.append(char(bitwise_crc8(bytes)));
    return bytes;
}

QByteArray without_checksum(const QByteArray &frame)
{
    return frame.left(frame.size() - 1);
}

} // namespace testing_frames
