/*
 * Records when one connection sends read requests and receives parameter reports, and counts how
 * often its link goes down. The slots append millisecond stamps to per-channel lists, and the
 * querying methods scan those lists later under the same mutex. A caller can take marks with now()
 * and pass them back as the bounds of a window.
 */
#pragma once
// What a connection's worker thread sent and received, stamped as it happened, for the link measuring programs.
#include "frame.h"
#include "tavoconnectivity.h"

#include <QElapsedTimer>
#include <QMap>
#include <QMutex>
#include <QVector>

#include <algorithm>

class LinkWatch
{
public:
    explicit LinkWatch(tavo::TavoConnectivity &conn)
        : conn(conn)
    {
        // Started before the signals are connected, so no handler reads a clock that is not
        // running.
        clock.start();
        // A direct connection stamps the frame on the emitting thread, without the delay of a
        // queued call, which is why the lists need the mutex. Byte 4 gives the packet type and
        // byte 1 the channel, so a frame must hold at least five bytes.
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
                if (up)
                    return;
                QMutexLocker locker(&mutex);
                ++downs;
            },
            Qt::DirectConnection);
    }
    // The link closes while the watch still records.
    ~LinkWatch() { conn.stop(); }

    qint64 now() const { return clock.elapsed(); }
    int link_downs() const
    {
        QMutexLocker locker(&mutex);
        return downs;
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
    // The longest time between two reports of one channel, both within [from, to].
    qint64 longest_gap(qint64 from, qint64 to) const
    {
        QMutexLocker locker(&mutex);
        qint64 gap = 0;
        for (const QVector<qint64> &times : reports) {
            // -1 means no stamp seen yet, as elapsed times are not negative. Stamps 1000, 2100 and
            // 4000 keep a gap of 1900; a channel with fewer than two stamps in the window adds
            // nothing.
            qint64 last = -1;
            for (const qint64 t : times) {
                if (t < from || t > to)
                    continue;
                if (last >= 0)
                    gap = std::max(gap, t - last);
                last = t;
            }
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
        // Intervals are pooled, not averaged per channel: three of 1000 ms on one channel and one
        // of 2000 ms on another give 5000 / 4 = 1250 ms.
        return qMakePair(intervals ? sum / intervals : 0.0, longest);
    }

private:
    tavo::TavoConnectivity &conn;
    mutable QMutex mutex;
    QElapsedTimer clock;
    QMap<quint8, QVector<qint64>> reports;
    QMap<quint8, QVector<qint64>> reads;
    int downs = 0;
};
