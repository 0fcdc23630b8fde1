#pragma once
// The module's serial port: a pseudo-terminal whose far end a host opens through a symlink at a given path.
#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace tavo {

class TavoSimPty : public QObject
{
    Q_OBJECT
public:
    explicit TavoSimPty(QObject *parent = nullptr);
    ~TavoSimPty() override;

    // Opens a raw pseudo-terminal and links link_path to its far end; an existing symlink there is replaced,
    // any other file is left alone and the open fails.
    bool open(const QString &link_path);
    void close();
    bool is_open() const { return m_master >= 0; }
    QString link_path() const { return m_link; }
    QString device_path() const { return m_device; }
    QString error_string() const { return m_error; }

    void write(const QByteArray &bytes);

signals:
    void received(const QByteArray &bytes);

private:
    void read_ready();

    int m_master = -1;
    // Held open so that the port survives hosts opening and closing it, instead of reporting hang-ups.
    int m_slave = -1;
    QSocketNotifier *m_notifier = nullptr;
    QString m_link;
    QString m_device;
    QString m_error;
};

} // namespace tavo
