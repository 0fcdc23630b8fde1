#pragma once
// One configured connection to a module: a link worker that speaks the frame protocol and keeps a TavoModule per
// configured channel; the only object the views talk to.
#include "frame.h"
#include "frame_assembler.h"
#include "method_full_t.h"
#include "module_records.h"
#include "params_list.h"
#include "qchannelcontrolevent.h"
#include "qmultiodevworker.h"
#include "send_queue.h"
#include "tavomodule.h"

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QRecursiveMutex>
#include <QVariant>

#include <bitset>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QTimer;

namespace tavo {

// What a link has carried since its connection was made, so that a noisy line can be told from a dead module.
struct link_counters
{
    quint64 frames_sent = 0;
    quint64 replies_received = 0; // frames accepted from the module
    quint64 replies_timed_out = 0; // read requests left unanswered for the reply timeout
    quint64 checksum_errors = 0;
    quint64 garbage_bytes = 0; // received bytes that ended in no accepted frame
    quint64 reconnects = 0; // times the link came up again after it had been up
};

class TavoConnectivity : public QMultioDevWorker
{
    Q_OBJECT
public:
    static constexpr int default_send_interval = 100; // ms
    static constexpr int min_send_interval = 10; // ms
    // Long enough for a 300-byte reply at 9,600 baud, with margin.
    static constexpr int default_reply_timeout = 500; // ms
    static constexpr int min_reply_timeout = 10; // ms
    static constexpr quint16 default_session_id = 555;
    static constexpr int default_mode = 1;

    // Joins the process-wide list. No parent: the object lives in its worker's thread.
    explicit TavoConnectivity(const QString &object_name = QString());
    ~TavoConnectivity() override;

    // The process-wide list, in order of creation.
    static QList<TavoConnectivity *> connectivities();
    static int connectivity_count();
    static TavoConnectivity *connectivity_at(int index);
    static void start_all();
    static void stop_all();
    static int total_channel_count();
    // For threads other than the one that deletes connections: runs use on conn only while it is in the list.
    // A connection leaves the list first thing in its destructor, which waits until use has returned. use must
    // not call back into the list. False when conn is gone.
    static bool with_live(TavoConnectivity *conn, const std::function<void(TavoConnectivity &)> &use);
    // Configuration changes since the connections file was last loaded or saved.
    static int modified_count();
    static QString mode_name(int mode);

    // A connections file that was there but could not be read (not JSON, cut short, not readable).
    struct unreadable_file
    {
        bool found = false;
        // Where it was moved so that no save writes over it; empty when it could not be moved.
        QString moved_to;
    };
    // The connections file; both run in the GUI thread before (load) or without (save) touching any link.
    static int load_connections(const QString &path, unreadable_file *unreadable = nullptr);
    static bool save_connections(const QString &path);
    static QString default_color();
    static QString default_connection_string();

    virtual void read_json(const QJsonObject &object);
    virtual void write_json(QJsonObject &object) const;

    bool set_connection_string(const QString &s) override;

    QString name() const;
    void set_name(const QString &name);

    QList<quint16> channels() const;
    int channel_count() const;
    bool has_channel(quint16 channel) const;
    void add_channel(quint16 channel, int mode);
    bool remove_channel(quint16 channel);

    int channel_mode(quint16 channel) const;
    void set_channel_mode(quint16 channel, int mode);
    QString stage_type_name(quint16 channel, int stage_type) const;
    // cell_dU, cell_dT
    QPair<double, double> cell_limits(quint16 channel) const;
    void set_cell_limits(quint16 channel, double dU, double dT);
    int box_number(quint16 channel) const;
    void set_box_number(quint16 channel, int number);
    int device_number(quint16 channel) const;
    void set_device_number(quint16 channel, int number);
    QString channel_color(quint16 channel) const;
    void set_channel_color(quint16 channel, const QString &color);

    quint32 session_value(quint16 channel) const;
    using QMultioDevWorker::is_running;
    bool is_running(quint16 channel) const;
    bool is_paused(quint16 channel) const;
    bool is_stopped(quint16 channel) const;

    params_list_t channel_params(quint16 channel) const;
    QVariant param_value(quint16 channel, int code) const;
    cell_records_t cell_records(quint16 channel) const;
    result_records_t result_records(quint16 channel) const;
    result_series_list_t result_series(quint16 channel) const;
    method_full_t channel_method(quint16 channel, bool from_memory = false) const;
    // Installs the method locally and delivers the change at once; nothing is sent.
    void set_channel_method(quint16 channel, const method_full_t &method);

    void add_poll_code(quint16 channel, quint8 code, bool add = true);
    void add_poll_codes(quint16 channel, const std::vector<quint8> &codes, bool add = true);
    std::vector<quint8> poll_codes(quint16 channel) const;

    // Any thread: from the worker's thread they queue at once, from any other they travel as a control event.
    void request_params(quint16 channel, const QByteArray &codes);
    void request_param(quint16 channel, quint8 code);
    void request_info(quint16 channel);
    void write_param(quint16 channel, quint8 code, const QByteArray &value, int arg = 0);
    void write_method(quint16 channel, const method_full_t &method);
    void request_eprom_method(quint16 channel, quint8 number);
    void start_channel(quint16 channel);
    void pause_channel(quint16 channel);
    void stop_channel(quint16 channel);
    void reset_error(quint16 channel);

    // Worker's thread: appends one frame for a configured channel; its size, or 0 when nothing was queued.
    int enqueue_packet(quint16 channel, packet_type type, const void *data, std::size_t length);
    // The received-data path; public so it can be driven without a link.
    void handle_received(const QByteArray &chunk);

    quint16 session_id() const;
    void set_session_id(quint16 id);
    // Pace of the send queue (at least min_send_interval), and the poll period of every channel present and to
    // come.
    int send_interval() const;
    void set_send_interval(int ms);
    // How long a read request holds the send queue when no answer comes (at least min_reply_timeout).
    int reply_timeout() const;
    void set_reply_timeout(int ms);
    // Time for every channel of the link to be polled once, as the send pace and the module's answers allow.
    int poll_round() const;
    link_counters counters() const;
    int poll_period() const;
    void set_poll_period(int ms);
    // Frames waiting to be sent, oldest first, each without its checksum byte.
    QList<QByteArray> queued_frames() const;

signals:
    void sig_recv_packet(QByteArray packet_data);
    void sig_send_packet(QByteArray packet_data);
    void sig_channel_change(uint channel, tavo::params_list_t params_list);
    void sig_change_color(uint channel, QString color);

public:
    void set_connected(bool value) override;
    // Sends the closing session frames while the link still carries them.
    void close_device() override;

protected:
    virtual std::shared_ptr<TavoModule> new_module(quint16 channel, int mode);
    virtual void handle_control_event(QChannelControlEvent *event);
    bool event(QEvent *e) override;
    void on_received(const QByteArray &data) override;
    void on_written(qint64 bytes) override;

protected slots:
    void sl_send_timer();
    void sl_ping_timer();
    void sl_reply_timer();

private:
    using module_ptr = std::shared_ptr<TavoModule>;

    bool on_worker_thread() const;
    module_ptr module(quint16 channel) const;
    static void raise_modified();
    static void clear_modified();
    static TavoConnectivity *create_default_connection();

    // Sends the oldest frame when the queue lets it; pace_ran_out: called as the pace timer ran out.
    void send_next_packet(bool pace_ran_out = false);
    // The pace after a write: no frame follows before it runs out.
    void send_when_paced();
    void start_pace();
    void rest_reads_while_held();
    void stop_pace();
    int queue_frame(quint16 channel, packet_type type, const void *data, std::size_t length);
    void queue_session(const TavoModule &module, quint8 byte);
    void poll_module(TavoModule &module, bool from_timer);
    void mark_changed(quint16 channel);
    void process_changed_channels();
    void close_sessions();
    void reset_link_state();
    void request_written(quint16 channel, const QByteArray &codes);
    // Whether the frame answered a read request still waiting.
    bool answer_received(const frame_view &frame);
    void release_hold();
    void request_cost(qint64 waited);
    void arm_reply_timer();

    mutable QRecursiveMutex cmutex;
    std::map<quint16, module_ptr> m_channels;
    std::vector<quint16> changed_channels;
    std::bitset<0x10000> changed_marks;
    QString m_name;

    frame_assembler rx_buffer { start_from_module };
    send_queue tx_queue { start_to_module };
    // Session frames waiting per channel, so a silent channel is not asked again before the last one left.
    std::map<quint16, int> waiting_sessions;
    quint16 m_session_id = 0;
    int last_rx_sequence = -1;
    QAtomicInt m_send_interval { default_send_interval };
    QAtomicInt m_poll_period { TavoModule::default_poll_period };
    QAtomicInt m_reply_timeout { default_reply_timeout };
    // Smoothed time a read request keeps the line, answered or not; 0 until the first one.
    QAtomicInt m_request_cost { 0 };

    // Read requests written and not yet answered, oldest first; only the newest can hold the queue.
    struct pending_read
    {
        quint16 channel;
        QByteArray codes;
        qint64 written_at;
    };
    std::vector<pending_read> pending_reads;
    QElapsedTimer link_clock;
    qint64 last_write_at = -1;
    // The last write left the queue empty (so no pace timer ran after it).
    bool ran_dry_after_write = false;
    // A queued frame is being written: its bytesWritten is the queue's own.
    bool writing_frame = false;
    link_counters m_counters;
    bool was_connected = false;

    QTimer *send_timer;
    QTimer *ping_timer;
    QTimer *reply_timer;
};

} // namespace tavo
