// The command line: what each option sets, and what is refused.
#include "sim_tests.h"
#include "tavosimoptions.h"

#include <QtTest>

using namespace tavo;

namespace {

// Puts a program name in front, as in a real argument list, and splits the line at single spaces,
// so no value in these tests can contain a space. An empty line adds nothing, because splitting it
// would yield one empty argument. The third parameter receives the error or the help text.
sim_parse_result parse(const QString &line, sim_config &config, QString &error)
{
    QStringList args { QStringLiteral("tavo-sim") };
    if (!line.isEmpty())
        args += line.split(QLatin1Char(' '));
    return parse_sim_arguments(args, config, error);
}

} // namespace

class TestSimOptions : public QObject
{
    Q_OBJECT
private slots:
    void defaults_fourChargersOnPort5000()
    {
        sim_config c;
        QString error;
        QCOMPARE(parse(QString(), c, error), sim_parse_result::ok);
        QCOMPARE(c.listen, QStringLiteral("127.0.0.1"));
        QCOMPARE(c.tcp_port, 5000);
        // -1 and an empty link path mean that UDP and the pseudo-terminal are off, so TCP is the
        // only link by default.
        QCOMPARE(c.udp_port, -1);
        QVERIFY(c.pty_link.isEmpty());
        QCOMPARE(int(c.channels.size()), 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(c.channels[std::size_t(i)].number, i + 1);
            QCOMPARE(c.channels[std::size_t(i)].mode, 1);
        }
        QCOMPARE(c.speed, 1.0);
    }

    void options_setTheConfiguration()
    {
        sim_config c;
        QString error;
        // Sets many options at once, with values different from the defaults where the test above
        // states one, so an option that is ignored shows up. The address ::1 also checks that
        // colons inside a value don't disturb the parsing.
        const QString line
            = QStringLiteral("--listen ::1 --port 0 --udp-port 5001 --pty /tmp/x/tty --channels 1-2,7:source --battery "
                             "7:lead:12:60:6:0.9 "
                             "--ambient 18 --speed 240 --seed 42 --tick 50 --drop 0.1 --corrupt 0.05 --delay 0.2:800 "
                             "--silent-after 30:10 --close-after 60 --error 2:16@3600 --overheat 1@120");
        QCOMPARE(parse(line, c, error), sim_parse_result::ok);
        QCOMPARE(c.listen, QStringLiteral("::1"));
        QCOMPARE(c.tcp_port, 0);
        QCOMPARE(c.udp_port, 5001);
        QCOMPARE(c.pty_link, QStringLiteral("/tmp/x/tty"));
        // The list 1-2,7:source gives three channels: the range makes 1 and 2, and 7 comes third
        // with mode 0 in place of the default 1.
        QCOMPARE(int(c.channels.size()), 3);
        QCOMPARE(c.channels[2].number, 7);
        QCOMPARE(c.channels[2].mode, 0);
        // The battery text 7:lead:12:60:6:0.9 reads as channel, chemistry, volts, ampere-hours,
        // cells and starting charge.
        QCOMPARE(c.channels[2].battery.chemistry, sim_chemistry::lead_acid);
        QCOMPARE(c.channels[2].battery.nominal_voltage, 12.0);
        QCOMPARE(c.channels[2].battery.capacity, 60.0);
        QCOMPARE(c.channels[2].battery.cells, 6);
        QCOMPARE(c.channels[2].battery.initial_charge, 0.9);
        QCOMPARE(c.ambient, 18.0);
        QCOMPARE(c.speed, 240.0);
        QCOMPARE(c.seed, 42u);
        QCOMPARE(c.tick_ms, 50);
        QCOMPARE(c.link_faults.drop, 0.1);
        QCOMPARE(c.link_faults.corrupt, 0.05);
        // The text 0.2:800 joins a probability and a time in milliseconds; 30:10 below joins the
        // start of the silence and its length.
        QCOMPARE(c.link_faults.delay, 0.2);
        QCOMPARE(c.link_faults.delay_ms, 800);
        QCOMPARE(c.link_faults.silent_after, 30.0);
        QCOMPARE(c.link_faults.silent_for, 10.0);
        QCOMPARE(c.link_faults.close_after, 60.0);
        // Channel faults of both kinds go into one list in the order of the command line. In
        // 2:16@3600 the channel comes first, then the code, then the time after the @; an overheat
        // has no code, so 1@120 is only channel and time.
        QCOMPARE(int(c.channel_faults.size()), 2);
        QCOMPARE(c.channel_faults[0].kind, sim_channel_fault::error);
        QCOMPARE(c.channel_faults[0].channel, 2);
        QCOMPARE(c.channel_faults[0].code, 16u);
        QCOMPARE(c.channel_faults[0].at, 3600.0);
        QCOMPARE(c.channel_faults[1].kind, sim_channel_fault::overheat);
        QCOMPARE(c.channel_faults[1].at, 120.0);
    }

    void faultsOn_choosesTheDirections_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("requests");
        QTest::addColumn<bool>("replies");
        // The first row leaves out --faults-on and sets another fault option, which must not
        // change the directions.
        QTest::newRow("default: both") << QStringLiteral("--drop 0.1") << true << true;
        QTest::newRow("both") << QStringLiteral("--faults-on both") << true << true;
        QTest::newRow("requests") << QStringLiteral("--faults-on requests") << true << false;
        QTest::newRow("replies") << QStringLiteral("--faults-on replies") << false << true;
    }
    void faultsOn_choosesTheDirections()
    {
        QFETCH(QString, line);
        QFETCH(bool, requests);
        QFETCH(bool, replies);
        sim_config c;
        QString error;
        QCOMPARE(parse(line, c, error), sim_parse_result::ok);
        QCOMPARE(c.link_faults.on_requests, requests);
        QCOMPARE(c.link_faults.on_replies, replies);
    }

    void badInput_isRefused_data()
    {
        // Each line has a single mistake, so a refusal can be put down to the case named in the
        // row.
        QTest::addColumn<QString>("line");
        QTest::newRow("any address") << QStringLiteral("--listen 0.0.0.0");
        QTest::newRow("host name") << QStringLiteral("--listen example.invalid");
        QTest::newRow("port out of range") << QStringLiteral("--port 70000");
        QTest::newRow("channel 0") << QStringLiteral("--channels 0-3");
        QTest::newRow("backward range") << QStringLiteral("--channels 4-2");
        // The range 1-3 already contains channel 2, so naming it again is an error and not a
        // silent merge.
        QTest::newRow("channel twice") << QStringLiteral("--channels 1-3,2");
        QTest::newRow("unknown mode") << QStringLiteral("--channels 1:pump");
        // The number has the right form, but without --channels only 1 to 4 exist, so there is no
        // channel 9 to give a battery to.
        QTest::newRow("battery of absent channel") << QStringLiteral("--battery 9:nicd:24:40");
        QTest::newRow("unknown chemistry") << QStringLiteral("--battery 1:zinc:24:40");
        // One more than the limit of 20 cells. Here the count is refused, whereas a count worked
        // out from the voltage is cut down to 20.
        QTest::newRow("too many cells") << QStringLiteral("--battery 1:nicd:24:40:21");
        QTest::newRow("zero speed") << QStringLiteral("--speed 0");
        QTest::newRow("probability above one") << QStringLiteral("--drop 1.5");
        QTest::newRow("faults on an unknown direction") << QStringLiteral("--faults-on sideways");
        QTest::newRow("error without time") << QStringLiteral("--error 1:5");
        QTest::newRow("overheat without channel") << QStringLiteral("--overheat @10");
        // UDP and the pseudo-terminal are off by default, so turning off TCP leaves the simulator
        // without a link.
        QTest::newRow("no link at all") << QStringLiteral("--no-tcp");
        QTest::newRow("stray argument") << QStringLiteral("fast");
        QTest::newRow("unknown option") << QStringLiteral("--turbo");
    }
    void badInput_isRefused()
    {
        QFETCH(QString, line);
        sim_config c;
        QString error;
        QCOMPARE(parse(line, c, error), sim_parse_result::error);
        // A refusal must come with a message for the user. What the configuration holds afterwards
        // isn't checked, so callers shouldn't rely on it.
        QVERIFY(!error.isEmpty());
    }

    void help_listsEveryOption()
    {
        sim_config c;
        QString text;
        // Help and version have results of their own, so a caller can tell them from both a normal
        // start and an error.
        QCOMPARE(parse(QStringLiteral("--help"), c, text), sim_parse_result::help);
        for (const char *option :
            { "--port", "--udp-port", "--pty", "--channels", "--battery", "--speed", "--seed", "--drop", "--corrupt",
                "--delay", "--silent-after", "--close-after", "--error", "--overheat", "--version" })
            QVERIFY2(text.contains(QLatin1String(option)), option);
        // The option name is passed as the failure message, so a gap in the help text is reported
        // by name. The version request reuses the same variables, and only its result is checked.
        QCOMPARE(parse(QStringLiteral("--version"), c, text), sim_parse_result::version);
    }
};

int run_sim_options_tests(int argc, char **argv)
{
    TestSimOptions t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_simoptions.moc"
