#pragma once
// Every picture the program embeds, each drawn in a square (or given) box at any scale.
class QPainter;

namespace art {

// Action icons, designed on a 60-unit square.
void draw_ready_overview(QPainter &p);
void draw_device_control(QPainter &p);
void draw_method_editor(QPainter &p);
void draw_connection_settings(QPainter &p);
void draw_style(QPainter &p);
void draw_device_methods(QPainter &p);
void draw_reports(QPainter &p);
void draw_device_params(QPainter &p);
void draw_exit(QPainter &p);

// Run-control buttons, designed on a 50-unit square.
void draw_start(QPainter &p, bool pressed);
void draw_pause(QPainter &p, bool pressed);
void draw_stop(QPainter &p, bool pressed);
void draw_reset_error(QPainter &p, bool pressed);

// Check-box indicators, designed on a 24-unit square.
void draw_checkbox(QPainter &p, bool checked);

// Program icon (60-unit square), logo (150 by 90) and window background (any size).
void draw_program_icon(QPainter &p);
void draw_logo(QPainter &p);
void draw_background(QPainter &p, int width, int height);


// Control panel value badges, designed on a 40-unit square.
void draw_voltage(QPainter &p);
void draw_current(QPainter &p);
void draw_capacity(QPainter &p);
void draw_temperature(QPainter &p);
void draw_work_time(QPainter &p);
void draw_stage_num(QPainter &p);
void draw_cycle_num(QPainter &p);

// Direction and limit-step button icons, designed on a 24-unit square.
void draw_charge(QPainter &p);
void draw_discharge(QPainter &p);
void draw_navigate(QPainter &p, bool up);

// Overview artwork: status icons (24-unit square; the relay strip 100 by 24), monitor buttons (24-unit square)
// and the compact tiles' backgrounds (184 by 82).
enum class network_icon { receive, transmit, idle, offline };
void draw_monitor_pause(QPainter &p);
void draw_monitor_clear(QPainter &p);
void draw_network(QPainter &p, network_icon kind);
void draw_led_red(QPainter &p);
void draw_mode(QPainter &p, char mode, bool stabilised);
void draw_current_direction(QPainter &p, bool out);
void draw_relay(QPainter &p, bool on);
void draw_pause_sign(QPainter &p);
void draw_channel_tile(QPainter &p, bool active);

// Method editor icons, designed on a 24-unit square.
void draw_plus(QPainter &p);
void draw_minus(QPainter &p);
void draw_arrow_vertical(QPainter &p, bool down);
void draw_left(QPainter &p);
void draw_impulse(QPainter &p);
void draw_apply(QPainter &p);
void draw_undo(QPainter &p);
void draw_delete(QPainter &p);
void draw_link(QPainter &p);
void draw_new_group(QPainter &p);
void draw_new(QPainter &p);
void draw_edit(QPainter &p);
void draw_all_methods(QPainter &p);
void draw_new_akb(QPainter &p);
void draw_copy_method(QPainter &p);
void draw_library_file(QPainter &p, bool out);

// Report views and the reports browser, designed on a 24-unit square (its list buttons share the editor's
// new, delete and undo icons).
enum class report_icon { save_pdf, save_html, save_store, show, users };
void draw_report_icon(QPainter &p, report_icon kind);

// Connection editors and device pages (24-unit square): link types, refresh (apply and undo are the editor's), the connections
// tree's buttons and the method transfer arrows.
enum class link_icon { tcp, udp, serial, usb };
enum class transfer_arrow { down, up, right, left };
void draw_link_type(QPainter &p, link_icon kind);
void draw_refresh(QPainter &p);
void draw_connection_add(QPainter &p);
void draw_channel_add(QPainter &p);
void draw_connection_remove(QPainter &p);
void draw_transfer_arrow(QPainter &p, transfer_arrow kind);

} // namespace art
