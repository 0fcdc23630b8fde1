#pragma once
// Methods as they travel in the values of codes 87 and 88: a scaled 48-byte header followed by the stages.
#include "method_full_t.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavo {

constexpr std::size_t method_wire_header_size = 48;
constexpr std::size_t method_wire_stage_size = sizeof(stage_t);

// A method no module has described yet: default header, no stages.
inline method_full_t fresh_method()
{
    return method_full_t {};
}

// Decimal exponent of the header's current and voltage: 2 when both fit 16 bits in hundredths, else 1 when both
// hundredths fit 24 bits, else 0.
std::uint8_t method_wire_exponent(const method_t &method);

// Appends the wire form: header, then every stage with its id replaced by the method's id.
void append_method_wire(std::vector<std::uint8_t> &out, const method_full_t &method);
std::vector<std::uint8_t> method_to_wire(const method_full_t &method);

// Decodes a method value of length bytes (an entry's value, or everything to the end of the frame's data) into
// target, which first becomes a fresh method; a value of 48 bytes or less leaves it so. Only whole stages are
// taken, then sorted by pos. Returns the number of stages decoded.
std::size_t method_from_wire(const std::uint8_t *value, std::size_t length, method_full_t &target);

} // namespace tavo
