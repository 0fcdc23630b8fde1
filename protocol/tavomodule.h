#pragma once
// Host-side image of one channel of a module: its parameter values, changes, poll set, methods and records.
#include "frame.h"
#include "method_full_t.h"
#include "module_records.h"
#include "params_list.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace tavo {

struct param_entry;

// Not locked: the owning connection reaches every module under its own mutex.
class TavoModule
{
public:
    static constexpr int default_poll_period = 1000; // ms
    static constexpr quint32 no_session_value = 0xFFFF0000u;

    TavoModule(quint16 channel, int mode);
    virtual ~TavoModule();

    // Decodes one received frame addressed to this channel; returns the number of codes now in changed().
    virtual int handle_packet(const frame_view &frame);

    // Stores the value when it differs from the held one in size or in its first 8 bytes, and records the change.
    void set_value(int code, const param_variant &value);
    // Forgets the session (link lost): drops its value, prev_state and the pending changes, polls again at once.
    void reset_session();
    // Counts down by elapsed_ms; when the poll is due, reloads the countdown and returns true.
    bool poll_due(int elapsed_ms);

    void add_poll_code(quint8 code);
    // Also forgets the code's value and pending change.
    void remove_poll_code(quint8 code);
    void add_poll_codes(const std::vector<quint8> &codes);
    void remove_poll_codes(const std::vector<quint8> &codes);
    const std::vector<quint8> &poll_codes() const { return m_poll_codes; }

    // What asking the module for its results (code 101) and its method (code 88) leaves behind until it answers.
    void clear_results();
    void clear_method();
    // Installs a method locally; nothing is sent.
    void set_method(const method_full_t &method);

    params_list_t values() const { return m_values; }
    params_list_t changed() const { return m_changed; }
    void clear_changed() { m_changed.clear(); }
    cell_records_t cells() const { return m_cells; }
    result_records_t results() const { return m_results; }
    result_series_list_t result_series() const { return m_result_series; }
    method_full_t method() const { return m_method; }
    method_full_t eprom_method() const { return m_eprom_method; }
    // The value of code 0; without one, a high half that matches no session byte of a report.
    quint32 session_value() const;

    quint16 channel() const { return m_channel; }
    int session_arg() const { return m_session_arg; }
    quint16 prev_state() const { return m_prev_state; }

    int poll_period() const { return m_poll_period; }
    void set_poll_period(int ms) { m_poll_period = ms; }
    int poll_countdown() const { return m_poll_countdown; }
    void set_poll_countdown(int ms) { m_poll_countdown = ms; }

    int mode() const { return m_mode; }
    void set_mode(int mode) { m_mode = mode; }
    double cell_dU() const { return m_cell_dU; }
    double cell_dT() const { return m_cell_dT; }
    void set_cell_limits(double dU, double dT)
    {
        m_cell_dU = dU;
        m_cell_dT = dT;
    }
    int box_number() const { return m_box_number; }
    void set_box_number(int number) { m_box_number = number; }
    int device_number() const { return m_device_number; }
    void set_device_number(int number) { m_device_number = number; }
    QString color() const { return m_color; }
    void set_color(const QString &color) { m_color = color; }

private:
    void accept_session_reply(const frame_view &frame);
    void parse_entries(const std::uint8_t *data, std::size_t length);
    void take_method(int code, method_full_t &target, const param_entry &entry);
    void take_cells(const param_entry &entry);
    void take_results(const param_entry &entry);
    void take_result_series(const param_entry &entry);
    void take_plain(const param_entry &entry);

    int m_poll_period = default_poll_period;
    int m_poll_countdown = 0;
    quint16 m_channel;
    int m_session_arg = 1;
    params_list_t m_values;
    params_list_t m_changed;
    std::vector<quint8> m_poll_codes;
    quint16 m_prev_state = 0;
    result_records_t m_results;
    result_series_list_t m_result_series;
    method_full_t m_method;
    method_full_t m_eprom_method;
    cell_records_t m_cells;
    int m_mode;
    double m_cell_dU = 0.0;
    double m_cell_dT = 0.0;
    int m_box_number = 0;
    int m_device_number = 0;
    QString m_color = QStringLiteral("#4682b4");
};

} // namespace tavo
