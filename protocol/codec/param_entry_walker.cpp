/*
 * Steps through entries made of a code byte, a length byte and the value. Entries point into the
 * caller's data, which must outlive them.
 */
#include "param_entry_walker.h"

#include "param_code.h"

namespace tavo {

bool value_runs_to_end(std::uint8_t code)
{
    return code == param_eprom_method || code == param_method || code == param_results;
}

bool param_entry_walker::next(param_entry &entry)
{
    if (m_cut_short || m_pos >= m_length)
        return false;
    const std::size_t left = m_length - m_pos;
    if (left < 2) {
        m_cut_short = true;
        return false;
    }
    const std::uint8_t code = m_data[m_pos];
    const std::uint8_t declared = m_data[m_pos + 1];
    const std::size_t room = left - 2;
    std::size_t size = declared;
    // Code 88 with length byte 0xFF and 300 bytes behind it gets size 300; for an ordinary code
    // 0xFF means exactly 255.
    if (declared == 0xFF && value_runs_to_end(code)) {
        size = room;
    } else if (size > room) {
        m_cut_short = true;
        return false;
    }
    entry.code = code;
    entry.declared_length = declared;
    entry.value = m_data + m_pos + 2;
    entry.size = size;
    m_pos += 2 + size;
    return true;
}

} // namespace tavo
