/*
 * Parses the command line, starts the backend, optionally seeds a demo account, and then runs the
 * event loop until the application quits. Bad option values are refused with exit code 2 before
 * the backend is built; an exception while starting or seeding gives 1. Standard output carries
 * just the lines a calling script reads, and errors go to standard error.
 */
#include "quit_on_signals.h"
#include "test_backend.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <exception>

using namespace ravolin::testbackend;

// ravolin-testbackend [--port N] [--db FILE] [--demo-user EMAIL [--demo-scale normal|heavy]]
// Prints the port it listens on as its first line, then, with --demo-user, the demo
// account's e-mail and generated password as "demo-user <email> <password>". The heavy
// scale gives the account 200 friends, 1,000 rooms and a room of 100,000 messages.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ravolin-testbackend"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The local backend Ravolin's tests and run script talk to."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1; 0 picks a free one."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption databaseOption(QStringLiteral("db"), QStringLiteral("The SQLite file (default: a temporary one)."),
                                            QStringLiteral("file"));
    const QCommandLineOption demoOption(QStringLiteral("demo-user"),
                                        QStringLiteral("Seeds an account with this e-mail and a generated password."),
                                        QStringLiteral("email"));
    const QCommandLineOption scaleOption(QStringLiteral("demo-scale"),
                                         QStringLiteral("normal (a few rooms) or heavy (1,000 rooms, one of 100,000 messages)."),
                                         QStringLiteral("scale"), QStringLiteral("normal"));
    parser.addOptions({portOption, databaseOption, demoOption, scaleOption});
    // Handles --help and unknown options itself by ending the process, so the code below sees a
    // well-formed command line.
    parser.process(application);
    const QString scale = parser.value(scaleOption);
    // Checked even without --demo-user, where a valid scale has no effect.
    if (scale != QStringLiteral("normal") && scale != QStringLiteral("heavy")) {
        std::fprintf(stderr, "ravolin-testbackend: --demo-scale is normal or heavy\n");
        return 2;
    }
    quitOnTerminationSignals();

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // toUInt fails for text such as abc or -1, but accepts 70000, hence the range check. Without
    // it the cast to quint16 would turn 65536 into 0, which asks for a free port.
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "ravolin-testbackend: --port needs a number from 0 to 65535\n");
        return 2;
    }
    try {
        // Declared after the application object and inside the try block, so it lives through
        // exec() and is destroyed before the application.
        TestBackend backend(TestBackend::Options{parser.value(databaseOption), nullptr, nullptr, {}});
        std::printf("%u\n", unsigned(backend.start(static_cast<quint16>(port))));
        if (parser.isSet(demoOption)) {
            const SeededUser demo = backend.addSignInUser(NewUser{parser.value(demoOption), {}, QStringLiteral("Demo")});
            backend.seedDemoChats(demo.id);
            if (scale == QStringLiteral("heavy")) {
                // Comes on top of the normal demo chats, for the same user.
                backend.seedHeavyDemo(demo.id);
            }
            std::printf("demo-user %s %s\n", qPrintable(demo.email), qPrintable(demo.password));
        }
        // Output to a pipe is usually buffered in full, and exec() does not return while the
        // backend runs, so a script would wait for the port without this flush. It comes after
        // seeding, so a heavy seed can delay the port line as well.
        std::fflush(stdout);
        return QCoreApplication::exec();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ravolin-testbackend: %s\n", error.what());
        return 1;
    }
}
