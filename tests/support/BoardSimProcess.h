#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>

// One board stand-in process on 127.0.0.1; stopped (SIGTERM, then kill) when it goes
// out of scope. BOARD_SIM names the program.
class BoardSimProcess
{
public:
    static constexpr int kWaitMs = 10000;
    // Loading a large IQ file under a sanitizer on a busy machine can take a while; the
    // wait ends as soon as the board says it listens, so a generous bound costs nothing.
    static constexpr int kStartMs = 120000;

    ~BoardSimProcess() { stop(); }

    bool start(const QStringList &args) { return startVia(QStringLiteral(BOARD_SIM), {}, args); }

    // Starts board-sim through a launcher program (launcherArgs name board-sim last).
    bool startVia(const QString &program, const QStringList &launcherArgs, const QStringList &args)
    {
        process.setProgram(program);
        process.setArguments(launcherArgs + QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")} + args);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start();
        if (!process.waitForStarted(kStartMs))
            return false;
        QDeadlineTimer deadline(kStartMs);
        while (!process.canReadLine()) {
            if (deadline.hasExpired() || !process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
                return false;
        }
        const QByteArray line = process.readLine().trimmed();
        const QByteArray prefix("listening on 127.0.0.1:");
        if (!line.startsWith(prefix))
            return false;
        port = quint16(line.mid(prefix.size()).toUInt());
        return port != 0;
    }

    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(kWaitMs))
            process.kill();
        process.waitForFinished(kWaitMs);
    }

    QProcess process;
    quint16 port = 0;
};
