#pragma once
// Frames built independently of the codec, for checking it.
#include <QByteArray>

#include <cstdint>

namespace testing_frames {

// The checksum computed bit by bit, as its definition reads.
std::uint8_t bitwise_crc8(const QByteArray &bytes);

// A whole frame with its checksum.
QByteArray frame(
    std::uint8_t start, std::uint8_t channel, std::uint8_t sequence, std::uint8_t type, const QByteArray &data);

QByteArray without_checksum(const QByteArray &frame);

} // namespace testing_frames
