// board-sim: a stand-in for the camera board's tool server.
//
//   board-sim --listen 127.0.0.1:PORT --iq FILE [--scene POINTER] [--files DIR]
//
// Connections whose first bytes are a capture packet speak the capture protocol; its
// options are listed by --help and in the README.
//
// Port 0 picks a free port. When it is ready it prints "listening on ADDRESS:PORT" on
// standard output; each request is logged on standard error. SIGTERM and SIGINT end it.
#include "BoardServer.h"
#include "CaptureService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The two ends of the socket pair main creates. The signal handler writes to index 1, and the
// event loop watches index 0. Handlers are installed only once these are valid.
int gSignalFds[2] = {-1, -1};

// Writing one byte is all this handler does, since write may be called in signal context. The
// event loop then sees the byte and quits. A failed write is ignored.
void onSignal(int)
{
    const char c = 1;
    const ssize_t written = ::write(gSignalFds[1], &c, 1);
    (void)written;
}

bool parseListen(const QString &text, QHostAddress *address, quint16 *port)
{
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    QString host = colon < 0 ? QStringLiteral("127.0.0.1") : text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const uint number = text.mid(colon + 1).toUInt(&ok);
    if (!ok || number > 65535 || !address->setAddress(host))
        return false;
    *port = quint16(number);
    return true;
}

int fail(const QString &message)
{
    std::fprintf(stderr, "board-sim: %s\n", message.toLocal8Bit().constData());
    // Exit status 2 for every setup error main reports.
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("board-sim"));

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Stand-in for the camera board's tool server."));
    cli.addHelpOption();
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Address and port to listen on (port 0: any free port)."),
                                    QStringLiteral("ADDRESS:PORT"), QStringLiteral("127.0.0.1:0"));
    const QCommandLineOption iq(QStringLiteral("iq"), QStringLiteral("IQ file that holds the board's parameters."), QStringLiteral("FILE"));
    const QCommandLineOption scene(QStringLiteral("scene"), QStringLiteral("Scene whose tuning object is served at the root."),
                                   QStringLiteral("POINTER"), QStringLiteral("/main_scene/0/sub_scene/0"));
    const QCommandLineOption files(QStringLiteral("files"), QStringLiteral("Folder that received files go into."), QStringLiteral("DIR"),
                                   QStringLiteral("board-files"));
    const QCommandLineOption delay(QStringLiteral("reply-delay-ms"), QStringLiteral("Wait this long before each reply."), QStringLiteral("N"),
                                   QStringLiteral("0"));
    const QCommandLineOption chunk(QStringLiteral("chunk"), QStringLiteral("Write replies in slices of this many bytes."),
                                   QStringLiteral("BYTES"), QStringLiteral("0"));
    const QCommandLineOption lie(QStringLiteral("lie-length"), QStringLiteral("Get replies claim more bytes than they carry."));
    const QCommandLineOption badMagic(QStringLiteral("bad-magic"), QStringLiteral("Get replies carry a wrong magic."));
    const QCommandLineOption silent(QStringLiteral("silent"), QStringLiteral("Never answer get requests."));
    const QCommandLineOption drop(QStringLiteral("drop-mid-frame"), QStringLiteral("Send half a get reply, then close the connection."));
    cli.addOptions({listen, iq, scene, files, delay, chunk, lie, badMagic, silent, drop});
    // The capture options are added before process() so the parser accepts them and --help lists
    // them. captureCli.read collects them later.
    const CaptureCommandLine captureCli;
    captureCli.addTo(cli);
    // process() answers --help and ends the program on an unknown option.
    cli.process(app);

    BoardOptions options;
    if (!parseListen(cli.value(listen), &options.address, &options.port))
        return fail(QStringLiteral("bad --listen value: ") + cli.value(listen));
    if (!cli.isSet(iq))
        return fail(QStringLiteral("--iq FILE is required"));
    options.iqFile = cli.value(iq);
    options.scene = cli.value(scene);
    options.filesDir = cli.value(files);
    bool ok = false;
    options.replyDelayMs = cli.value(delay).toInt(&ok);
    if (!ok || options.replyDelayMs < 0)
        return fail(QStringLiteral("bad --reply-delay-ms value"));
    options.chunkBytes = cli.value(chunk).toInt(&ok);
    if (!ok || options.chunkBytes < 0)
        return fail(QStringLiteral("bad --chunk value"));
    options.lieLength = cli.isSet(lie);
    options.badMagic = cli.isSet(badMagic);
    options.silent = cli.isSet(silent);
    options.dropMidFrame = cli.isSet(drop);

    // Signals end the event loop from inside it, so everything is torn down normally.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalFds) != 0)
        return fail(QStringLiteral("socketpair failed"));
    QSocketNotifier signalNotifier(gSignalFds[0], QSocketNotifier::Read);
    // quit() makes app.exec() return, so teardown runs on the main thread after a signal.
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    CaptureOptions captureOptions;
    QString error;
    if (!captureCli.read(cli, &captureOptions, &error))
        return fail(error);
    // The capture service is started and attached to the server before server.start.
    CaptureService capture(captureOptions);
    if (!capture.start(&error))
        return fail(error);

    BoardServer server(options);
    server.setCaptureService(&capture);
    if (!server.start(&error))
        return fail(error);
    // An IPv6 address is printed in brackets, the form parseListen accepts. The port comes from
    // the server, because with port 0 options.port is still 0.
    const QString host = options.address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(options.address.toString())
                             : options.address.toString();
    std::printf("listening on %s:%u\n", host.toLocal8Bit().constData(), unsigned(server.port()));
    // Piped standard output may be block-buffered, so it is flushed for a process that waits for
    // this line.
    std::fflush(stdout);

    const int rc = app.exec();
    std::fprintf(stderr, "board-sim: stopped\n");
    ::close(gSignalFds[0]);
    ::close(gSignalFds[1]);
    return rc;
}
