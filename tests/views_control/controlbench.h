#pragma once
// A connection to a module stand-in on loopback with two charger channels, a control panel and a progress view
// bound to channel 1, the shipped method library in a temporary program folder, and the program's stylesheet.
#include "libraryfolder.h"
#include "method_wire.h"
#include "modulestandin.h"
#include "param_code.h"
#include "tavoconnectivity.h"
#include "tavomaindisplay.h"
#include "tavomethodbase.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QTest>

#include <memory>

namespace views_testing {

constexpr quint16 bound_channel = 1;
constexpr double max_voltage = 30.0;
constexpr double max_charge_current = 20.0;
constexpr double max_discharge_current = 10.0;

// Needs the QApplication to exist; when the resource can't be opened, the current style stays.
inline void apply_program_stylesheet()
{
    QFile sheet(QStringLiteral(":/celvane.qss"));
    if (sheet.open(QIODevice::ReadOnly))
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
}

// Aborts the test program when the name is missing or belongs to another widget type, so callers
// use the result without a null check.
template<typename T> T *part(QWidget *view, const char *name)
{
    T *found = view->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no %s in the view", name);
    return found;
}

// The byte array copies the data, so it outlives the local vector.
inline QByteArray method_bytes(const tavo::method_full_t &method)
{
    const std::vector<std::uint8_t> wire = tavo::method_to_wire(method);
    return QByteArray(reinterpret_cast<const char *>(wire.data()), int(wire.size()));
}

class ControlBench
{
public:
    ControlBench()
    {
        // Set before the link starts, so that the first poll already finds a resting channel
        // without an error and with its limits.
        for (const quint8 ch : { 1, 2 }) {
            module.set_value(ch, tavo::param_state, u16_bytes(0));
            module.set_value(ch, tavo::param_error, u32_bytes(0));
            module.set_value(ch, tavo::param_max_voltage, milli_bytes(max_voltage));
            module.set_value(ch, tavo::param_max_current, milli_bytes(max_charge_current));
            module.set_value(ch, tavo::param_max_discharge_current, milli_bytes(max_discharge_current));
        }
        conn = std::make_unique<tavo::TavoConnectivity>();
        conn->set_send_interval(5);
        conn->set_poll_period(100);
        conn->set_connection_string(module.connection_string());
        conn->add_channel(1, 1);
        conn->add_channel(2, 1);

        auto *layout = new QHBoxLayout(&window);
        display = new TavoMainDisplay(&window);
        progress = new TavoMethodBase(&window);
        layout->addWidget(display);
        layout->addWidget(progress);
        window.resize(1600, 600);
        window.show();
    }
    ~ControlBench()
    {
        display->bind(nullptr, 0);
        progress->bind(nullptr, 0);
        conn.reset();
    }
    ControlBench(const ControlBench &) = delete;
    ControlBench &operator=(const ControlBench &) = delete;

    // Starts the link, binds both views to channel 1 and waits until its session is open and its limits known.
    bool open()
    {
        conn->start();
        display->bind(conn.get(), bound_channel);
        progress->bind(conn.get(), bound_channel);
        // Gives false when the wait times out, so callers must check it. The limit is compared
        // exactly: 10.0 is sent as 10000 thousandths.
        return QTest::qWaitFor([this] {
            return (conn->session_value(bound_channel) & 0xFF) == 1
                && conn->param_value(bound_channel, tavo::param_max_discharge_current).toDouble()
                == max_discharge_current
                && conn->param_value(bound_channel, tavo::param_state).isValid();
        });
    }

    template<typename T> T *ui(const char *name) { return part<T>(display, name); }
    template<typename T> T *pv(const char *name) { return part<T>(progress, name); }

    tavo::method_full_t method() const { return conn->channel_method(bound_channel); }

    LibraryFolder folder;
    ModuleStandIn module;
    std::unique_ptr<tavo::TavoConnectivity> conn;
    QWidget window;
    TavoMainDisplay *display = nullptr;
    TavoMethodBase *progress = nullptr;
};

} // namespace views_testing
