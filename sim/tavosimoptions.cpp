/*
 * Turns a charge/discharge simulator's command line into a sim_config, with the outcome as a
 * sim_parse_result. Help, version and stray arguments are dealt with before any value is read; the
 * options are then applied in a fixed order, whatever order they were typed in. The number
 * converters write their output only on success, so an absent option leaves the caller's value in
 * place. Channels must be settled before batteries, because a battery is written into an entry of
 * the channel list. The first bad value stops the parse with a reason in error, and config may be
 * partly filled by then.
 */
#include "tavosimoptions.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <set>

namespace tavo {

namespace {

// Both bounds are themselves accepted. out is written only on success, so a caller can preload it
// with a default.
bool to_double(const QString &text, double &out, double low, double high)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || v < low || v > high)
        return false;
    out = v;
    return true;
}

bool to_int(const QString &text, int &out, int low, int high)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < low || v > high)
        return false;
    out = v;
    return true;
}

// "A" or "A:B" with both parts numbers; B stays as given when absent.
bool two_numbers(const QString &text, double &a, double &b, double a_high, double b_high)
{
    // split keeps empty parts, so parts[0] exists even for empty text. "0.1:" yields a second,
    // empty part, which fails to convert instead of counting as absent.
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() > 2 || !to_double(parts[0], a, 0, a_high))
        return false;
    return parts.size() == 1 || to_double(parts[1], b, 0, b_high);
}

// The pointer goes into the vector itself, so it is good only until the vector grows or is
// replaced; nullptr means no channel has the number.
sim_channel_config *find_channel(std::vector<sim_channel_config> &channels, int number)
{
    for (sim_channel_config &c : channels) {
        if (c.number == number)
            return &c;
    }
    return nullptr;
}

// Appends one fault to config.channel_faults, or leaves the list alone on bad text. 2:17@30 as an
// error gives channel 2, code 17, time 30; 2@30 as an overheat gives the same channel and time
// with code 0.
bool parse_fault(const QString &text, sim_channel_fault::kind_t kind, sim_config &config, QString &error)
{
    // error: CH:CODE@S; overheat: CH@S
    static const QRegularExpression error_form(QStringLiteral("^(\\d+):(\\d+)@([0-9.]+)$"));
    static const QRegularExpression overheat_form(QStringLiteral("^(\\d+)@([0-9.]+)$"));
    const QRegularExpressionMatch m = (kind == sim_channel_fault::error ? error_form : overheat_form).match(text);
    sim_channel_fault fault;
    fault.kind = kind;
    int channel = 0;
    int code = 0;
    // The time is the third group of the error form but the second of the overheat form. Without a
    // match captured returns an empty string, so it can be read before hasMatch is tested.
    const QString at = m.captured(kind == sim_channel_fault::error ? 3 : 2);
    if (!m.hasMatch() || !to_int(m.captured(1), channel, 1, 255) || !to_double(at, fault.at, 0, 1e9)
        || (kind == sim_channel_fault::error && !to_int(m.captured(2), code, 1, 255))) {
        error = kind == sim_channel_fault::error
            ? QStringLiteral("--error wants CHANNEL:CODE@SECONDS, not %1").arg(text)
            : QStringLiteral("--overheat wants CHANNEL@SECONDS, not %1").arg(text);
        return false;
    }
    fault.channel = channel;
    fault.code = quint32(code);
    config.channel_faults.push_back(fault);
    return true;
}

} // namespace

// Collects into a local list and hands it over only when the whole text is good, so a failure
// leaves channels untouched. 1-2:charger,5:source gives channels 1 and 2 with mode 1, then channel
// 5 with mode 0, in the order written.
bool parse_channel_list(const QString &text, std::vector<sim_channel_config> &channels, QString &error)
{
    static const QRegularExpression item(QStringLiteral("^(\\d+)(?:-(\\d+))?(?::(charger|source))?$"));
    // Must not be empty, as its size is the divisor that picks a template for each new channel.
    // With four entries the fifth channel would get the first template again (4 % 4 = 0).
    const std::vector<sim_channel_config> defaults = sim_config::default_channels();
    std::vector<sim_channel_config> out;
    // Spans all items, so an overlap such as 1-3,2 is caught as well as a plain repeat.
    std::set<int> seen;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = item.match(part.trimmed());
        int first = 0;
        int last = 0;
        if (!m.hasMatch() || !to_int(m.captured(1), first, 1, 255)) {
            error = QStringLiteral("bad channel item %1 (want N, N-M, with :charger or :source)").arg(part);
            return false;
        }
        last = first;
        // The first number is the lower bound for the second: 4-2 is refused, 4-4 is a single
        // channel.
        if (!m.captured(2).isEmpty() && (!to_int(m.captured(2), last, first, 255))) {
            error = QStringLiteral("bad channel range %1").arg(part);
            return false;
        }
        // The mode holds for the whole range; an item without a mode word gets 1, like charger.
        const int mode = m.captured(3) == QLatin1String("source") ? 0 : 1;
        for (int n = first; n <= last; ++n) {
            if (!seen.insert(n).second) {
                error = QStringLiteral("channel %1 given twice").arg(n);
                return false;
            }
            // Channels take the default batteries in turn, so a longer list still gets varied batteries.
            sim_channel_config c = defaults[std::size_t(out.size() % defaults.size())];
            c.number = n;
            c.mode = mode;
            out.push_back(c);
        }
    }
    if (out.empty()) {
        error = QStringLiteral("no channels in %1").arg(text);
        return false;
    }
    channels = out;
    return true;
}

// Fills a local battery and copies it in as the last step, so a failure changes no channel and a
// later item for the same channel replaces the earlier one entirely. 1:lead:12:60:6:0.5 is channel
// 1, lead, nominal voltage 12, capacity 60, 6 cells, half charged.
bool parse_battery(const QString &text, std::vector<sim_channel_config> &channels, QString &error)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    int number = 0;
    sim_battery_config b;
    bool chemistry_ok = false;
    // The size test has to come first: parts[0] to parts[3] are read without another check.
    if (parts.size() < 4 || parts.size() > 6 || !to_int(parts[0], number, 1, 255)) {
        error = QStringLiteral("--battery wants CHANNEL:CHEMISTRY:VOLTAGE:CAPACITY[:CELLS[:CHARGE]], not %1").arg(text);
        return false;
    }
    b.chemistry = chemistry_from_name(parts[1], &chemistry_ok);
    if (!chemistry_ok) {
        error = QStringLiteral("unknown chemistry %1 (lead, nicd or liion)").arg(parts[1]);
        return false;
    }
    // The size tests short-circuit, so parts[4] and parts[5] are read only when given. Without a
    // charge part, initial_charge keeps the struct's default.
    if (!to_double(parts[2], b.nominal_voltage, 0.5, 1000) || !to_double(parts[3], b.capacity, 0.1, 10000)
        || (parts.size() > 4 && !to_int(parts[4], b.cells, 0, sim_battery_config::max_cells))
        || (parts.size() > 5 && !to_double(parts[5], b.initial_charge, 0, 1))) {
        error = QStringLiteral("bad battery numbers in %1").arg(text);
        return false;
    }
    // Leaving out the cell count means the same as writing 0, whatever the struct starts with.
    if (parts.size() <= 4)
        b.cells = 0;
    sim_channel_config *c = find_channel(channels, number);
    if (!c) {
        error = QStringLiteral("--battery names channel %1, which is not in --channels").arg(number);
        return false;
    }
    c->battery = b;
    return true;
}

// Fields whose option is absent keep what the caller put in config, except channels and verbose,
// which are set anew once the checks for help, version and stray arguments are passed.
sim_parse_result parse_sim_arguments(const QStringList &arguments, sim_config &config, QString &error)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Simulated charge/discharge module on the loopback interface."));
    const QCommandLineOption version = p.addVersionOption();
    const QCommandLineOption help(
        QStringList { QStringLiteral("h"), QStringLiteral("help") }, QStringLiteral("Show this help."));
    const QCommandLineOption listen(QStringLiteral("listen"),
        QStringLiteral("Address to listen on: 127.0.0.1 (default), ::1 or localhost."), QStringLiteral("address"));
    const QCommandLineOption port(
        QStringLiteral("port"), QStringLiteral("TCP port (default 5000; 0: any free port)."), QStringLiteral("port"));
    const QCommandLineOption no_tcp(QStringLiteral("no-tcp"), QStringLiteral("Do not listen on TCP."));
    const QCommandLineOption udp(QStringLiteral("udp-port"),
        QStringLiteral("Also answer UDP datagrams on this port (0: any free port)."), QStringLiteral("port"));
    const QCommandLineOption pty(QStringLiteral("pty"),
        QStringLiteral("Also offer a serial port: a pseudo-terminal linked at this path."), QStringLiteral("path"));
    const QCommandLineOption channels(QStringLiteral("channels"),
        QStringLiteral("Channels and modes, e.g. 1-4 (default) or 1-2:charger,3:source."), QStringLiteral("list"));
    const QCommandLineOption battery(QStringLiteral("battery"),
        QStringLiteral("Battery of a channel: CHANNEL:CHEMISTRY:VOLTAGE:CAPACITY[:CELLS[:CHARGE]], chemistry lead, "
                       "nicd or liion, charge 0..1; repeatable."),
        QStringLiteral("battery"));
    const QCommandLineOption ambient(
        QStringLiteral("ambient"), QStringLiteral("Ambient temperature, °C (default 25)."), QStringLiteral("celsius"));
    const QCommandLineOption speed(
        QStringLiteral("speed"), QStringLiteral("Simulated seconds per second (default 1)."), QStringLiteral("factor"));
    const QCommandLineOption seed(QStringLiteral("seed"),
        QStringLiteral("Seed of every random choice, for repeatable runs (default 1)."), QStringLiteral("number"));
    const QCommandLineOption tick(
        QStringLiteral("tick"), QStringLiteral("Clock tick, ms (default 100)."), QStringLiteral("ms"));
    const QCommandLineOption drop(
        QStringLiteral("drop"), QStringLiteral("Probability of losing a frame."), QStringLiteral("p"));
    const QCommandLineOption corrupt(QStringLiteral("corrupt"),
        QStringLiteral("Probability of changing a byte of a frame."), QStringLiteral("p"));
    const QCommandLineOption delay(QStringLiteral("delay"),
        QStringLiteral("Probability of holding a frame back, with the time (default 500 ms)."),
        QStringLiteral("p[:ms]"));
    const QCommandLineOption faults_on(QStringLiteral("faults-on"),
        QStringLiteral("Which frames --drop, --corrupt and --delay act on: requests, replies or both (default)."),
        QStringLiteral("frames"));
    const QCommandLineOption silent(QStringLiteral("silent-after"),
        QStringLiteral("Stop answering this many seconds after start, for good or for the given seconds."),
        QStringLiteral("s[:for]"));
    const QCommandLineOption close_after(QStringLiteral("close-after"),
        QStringLiteral("Close every TCP connection this many seconds after accepting it."), QStringLiteral("s"));
    const QCommandLineOption error_at(QStringLiteral("error"),
        QStringLiteral("Raise an error code on a channel at a simulated time: CHANNEL:CODE@SECONDS; repeatable."),
        QStringLiteral("fault"));
    const QCommandLineOption overheat(QStringLiteral("overheat"),
        QStringLiteral("Heat a channel's battery until it trips, from a simulated time: CHANNEL@SECONDS; repeatable."),
        QStringLiteral("fault"));
    const QCommandLineOption verbose(QStringLiteral("verbose"),
        QStringLiteral("Print the simulator's diagnostics (connections, commands, stage ends)."));
    p.addOptions({ help, verbose, listen, port, no_tcp, udp, pty, channels, battery, ambient, speed, seed, tick, drop,
        corrupt, delay, faults_on, silent, close_after, error_at, overheat });

    // Unlike process, parse neither prints nor exits, so the caller decides what happens next. An
    // unknown option is an error here even beside --help.
    if (!p.parse(arguments)) {
        error = p.errorText();
        return sim_parse_result::error;
    }
    // Asked before any value is converted, so help works next to a bad value such as --port x.
    // Help wins over version.
    if (p.isSet(help)) {
        error = p.helpText();
        return sim_parse_result::help;
    }
    if (p.isSet(version))
        return sim_parse_result::version;
    if (!p.positionalArguments().isEmpty()) {
        error = QStringLiteral("unexpected argument %1").arg(p.positionalArguments().first());
        return sim_parse_result::error;
    }
    const auto fail = [&](const QString &why) {
        error = why;
        return sim_parse_result::error;
    };

    // --battery may come without --channels and needs entries to write into.
    config.channels = sim_config::default_channels();
    config.verbose = p.isSet(verbose);
    if (p.isSet(listen)) {
        config.listen = p.value(listen).trimmed();
        if (!is_loopback_name(config.listen))
            return fail(
                QStringLiteral("refusing to listen on %1: only 127.0.0.1, ::1 or localhost").arg(config.listen));
    }
    if (p.isSet(port) && !to_int(p.value(port), config.tcp_port, 0, 65535))
        return fail(QStringLiteral("bad TCP port %1").arg(p.value(port)));
    // A negative port means no TCP. Standing after --port, this wins when both are given, though a
    // bad --port is still an error.
    if (p.isSet(no_tcp))
        config.tcp_port = -1;
    if (p.isSet(udp) && !to_int(p.value(udp), config.udp_port, 0, 65535))
        return fail(QStringLiteral("bad UDP port %1").arg(p.value(udp)));
    if (p.isSet(pty))
        config.pty_link = p.value(pty);
    if (p.isSet(channels) && !parse_channel_list(p.value(channels), config.channels, error))
        return sim_parse_result::error;
    // Has to follow --channels, which replaces the list along with its batteries. A battery for
    // channel 5 therefore works even when typed before --channels 1-5.
    for (const QString &item : p.values(battery)) {
        if (!parse_battery(item, config.channels, error))
            return sim_parse_result::error;
    }
    if (p.isSet(ambient) && !to_double(p.value(ambient), config.ambient, -40, 60))
        return fail(QStringLiteral("bad ambient temperature %1").arg(p.value(ambient)));
    // to_double accepts its lower bound, so zero needs a test of its own.
    if (p.isSet(speed) && (!to_double(p.value(speed), config.speed, 0, 100000) || config.speed <= 0))
        return fail(QStringLiteral("bad speed %1").arg(p.value(speed)));
    if (p.isSet(seed)) {
        bool ok = false;
        config.seed = p.value(seed).toUInt(&ok);
        if (!ok)
            return fail(QStringLiteral("bad seed %1").arg(p.value(seed)));
    }
    if (p.isSet(tick) && !to_int(p.value(tick), config.tick_ms, 1, 10000))
        return fail(QStringLiteral("bad tick %1").arg(p.value(tick)));

    sim_link_faults &f = config.link_faults;
    if (p.isSet(drop) && !to_double(p.value(drop), f.drop, 0, 1))
        return fail(QStringLiteral("--drop wants a probability 0..1"));
    if (p.isSet(corrupt) && !to_double(p.value(corrupt), f.corrupt, 0, 1))
        return fail(QStringLiteral("--corrupt wants a probability 0..1"));
    if (p.isSet(delay)) {
        // Starts from the present value so that P alone keeps it: 0.1 leaves delay_ms as it was,
        // 0.1:250 makes it 250. Values up to the bound of 600000 fit an int, and a fraction of a
        // millisecond is cut off.
        double ms = f.delay_ms;
        if (!two_numbers(p.value(delay), f.delay, ms, 1, 600000))
            return fail(QStringLiteral("--delay wants P or P:MS"));
        f.delay_ms = int(ms);
    }
    if (p.isSet(faults_on)) {
        const QString which = p.value(faults_on).trimmed();
        if (which != QLatin1String("requests") && which != QLatin1String("replies") && which != QLatin1String("both"))
            return fail(QStringLiteral("--faults-on wants requests, replies or both"));
        // Each direction is on unless the other one was named alone: requests gives true and
        // false, replies false and true, both true and true.
        f.on_requests = which != QLatin1String("replies");
        f.on_replies = which != QLatin1String("requests");
    }
    if (p.isSet(silent) && !two_numbers(p.value(silent), f.silent_after, f.silent_for, 1e9, 1e9))
        return fail(QStringLiteral("--silent-after wants S or S:FOR"));
    if (p.isSet(close_after) && !to_double(p.value(close_after), f.close_after, 0, 1e9))
        return fail(QStringLiteral("--close-after wants seconds"));
    // All errors are added before the overheats, so channel_faults does not follow the typed order
    // across the two options.
    for (const QString &item : p.values(error_at)) {
        if (!parse_fault(item, sim_channel_fault::error, config, error))
            return sim_parse_result::error;
    }
    for (const QString &item : p.values(overheat)) {
        if (!parse_fault(item, sim_channel_fault::overheat, config, error))
            return sim_parse_result::error;
    }
    // Can be judged only after every link option is applied. Port 0 counts as a link, since it
    // asks for any free port.
    if (config.tcp_port < 0 && config.udp_port < 0 && config.pty_link.isEmpty())
        return fail(QStringLiteral("no link left: give a TCP or UDP port or a serial path"));
    return sim_parse_result::ok;
}

} // namespace tavo
