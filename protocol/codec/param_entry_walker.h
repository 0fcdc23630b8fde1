#pragma once
// Walks the parameter entries of a frame's data without ever reading past it.
#include <cstddef>
#include <cstdint>

namespace tavo {

struct param_entry
{
    std::uint8_t code = 0;
    // The length byte as sent; 0xFF stands for 255 bytes or more.
    std::uint8_t declared_length = 0;
    // The value: the declared length, or everything to the end of the data when it runs there.
    const std::uint8_t *value = nullptr;
    std::size_t size = 0;
};

// Codes whose length byte 0xFF means that the value runs to the end of the frame's data: the two methods and the
// result records, which may be longer than a length byte can say.
bool value_runs_to_end(std::uint8_t code);

class param_entry_walker
{
public:
    param_entry_walker(const std::uint8_t *data, std::size_t length)
        : m_data(data)
        , m_length(length)
    { }

    // The next entry, entries with no value included; false at the end of the data or at an entry that claims
    // more bytes than remain, which ends the walk since nothing after it has a known boundary.
    bool next(param_entry &entry);

    // True once the walk ended at an entry cut short by the end of the data.
    bool cut_short() const { return m_cut_short; }
    // Offset of the next entry (the data length after a complete walk).
    std::size_t position() const { return m_pos; }

private:
    const std::uint8_t *m_data;
    std::size_t m_length;
    std::size_t m_pos = 0;
    bool m_cut_short = false;
};

} // namespace tavo
