#pragma once
// Two linked pseudo-terminals made by socat, reachable through symlinks in a
// private folder; stands in for a serial cable.
#include <QProcess>
#include <QTemporaryDir>

class SocatPair
{
public:
    SocatPair();
    ~SocatPair();

    static bool available();
    // Starts socat; the links appear shortly after (see ready()).
    bool launch(QString *why = nullptr);
    bool ready() const;
    // Ends socat as an unplugged cable would end, and waits for it.
    void stop();

    QString end_a() const { return dir.filePath(QStringLiteral("ttyA")); }
    QString end_b() const { return dir.filePath(QStringLiteral("ttyB")); }

private:
    QTemporaryDir dir;
    QProcess proc;
};
