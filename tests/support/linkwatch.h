#pragma once
// What a connection's worker thread sent and received, stamped as it happened: reports and read requests per
// channel, and the link going down and up. For the link tests and measuring programs.
#include "frame.h"
#include "tavoconnectivity.h"

#include <QElapsedTimer>
#include <QMap>
#include <QMutex>
#include <QVector>

#include <algorithm>
#include <limits>

class LinkWatch
{
public:
    explicit LinkWatch(tavo::TavoConnectivity &conn)
        : conn(conn)
    {
        clock.start();
        QObject::connect(
            &conn, &tavo::TavoConnectivity::sig_recv_packet, &conn,
            [this](const QByteArray &frame) {
                if (tavo::packet_type(quint8(frame.at(4))) != tavo::packet_type::params_report)
                    return;
                QMutexLocker locker(&mutex);
                reports[quint8(frame.at(1))].append(clock.elapsed());
            },
            Qt::DirectConnection);
        QObject::connect(
            &conn, &tavo::TavoConnectivity::sig_send_packet, &conn,
            [this](const QByteArray &frame) {
                if (tavo::packet_type(quint8(frame.at(4))) != tavo::packet_type::read_params)
                    return;
                QMutexLocker locker(&mutex);
                reads[quint8(frame.at(1))].append(clock.elapsed());
            },
            Qt::DirectConnection);
        QObject::connect(
            &conn, &tavo::TavoConnectivity::sig_connect, &conn,
            [this](bool up) {
                QMutexLocker locker(&mutex);
                (up ? ups : downs).append(clock.elapsed());
            },
            Qt::DirectConnection);
    }
    // The link closes while the watch still records.
    ~LinkWatch() { conn.stop(); }

    qint64 now() const { return clock.elapsed(); }
    // When the link went down, and up, in ms since the watch began.
    QVector<qint64> link_downs() const
    {
        QMutexLocker locker(&mutex);
        return downs;
    }
    QVector<qint64> link_ups() const
    {
        QMutexLocker locker(&mutex);
        return ups;
    }
    // The fewest read requests written for any of the channels.
    int fewest_reads(const QList<quint16> &channels) const
    {
        QMutexLocker locker(&mutex);
        int fewest = std::numeric_limits<int>::max();
        for (const quint16 ch : channels)
            fewest = std::min(fewest, reads.value(quint8(ch)).size());
        return fewest;
    }
    // Read requests written for all channels from `from` on.
    int reads_since(qint64 from) const
    {
        QMutexLocker locker(&mutex);
        int n = 0;
        for (const QVector<qint64> &times : reads)
            n += int(std::count_if(times.begin(), times.end(), [from](qint64 t) { return t >= from; }));
        return n;
    }
    // The longest time one of the channels went without a report within [from, to]; with up_to_end, the time
    // from each channel's last report to `to` counts too.
    qint64 longest_gap(const QList<quint16> &channels, qint64 from, qint64 to, bool up_to_end = false) const
    {
        QMutexLocker locker(&mutex);
        qint64 gap = 0;
        for (const quint16 ch : channels) {
            qint64 last = -1;
            for (const qint64 t : reports.value(quint8(ch))) {
                if (t < from || t > to)
                    continue;
                if (last >= 0)
                    gap = std::max(gap, t - last);
                last = t;
            }
            if (up_to_end)
                gap = std::max(gap, to - (last >= 0 ? last : from));
        }
        return gap;
    }
    // Mean and longest time between two read requests of one channel within [from, to], over all channels.
    QPair<double, qint64> poll_period(qint64 from, qint64 to) const
    {
        QMutexLocker locker(&mutex);
        double sum = 0;
        int intervals = 0;
        qint64 longest = 0;
        for (const QVector<qint64> &times : reads) {
            qint64 last = -1;
            for (const qint64 t : times) {
                if (t < from || t > to)
                    continue;
                if (last >= 0) {
                    sum += double(t - last);
                    ++intervals;
                    longest = std::max(longest, t - last);
                }
                last = t;
            }
        }
        return qMakePair(intervals ? sum / intervals : 0.0, longest);
    }

private:
    tavo::TavoConnectivity &conn;
    mutable QMutex mutex;
    QElapsedTimer clock;
    QMap<quint8, QVector<qint64>> reports;
    QMap<quint8, QVector<qint64>> reads;
    QVector<qint64> ups;
    QVector<qint64> downs;
};
