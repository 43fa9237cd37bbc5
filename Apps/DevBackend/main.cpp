// murvane-dev-backend: serves the development backend until it is stopped.
//   murvane-dev-backend --database FILE [--listen 127.0.0.1] [--ready-file FILE] [--scheme murvane]
//                       [--failing-chunk-uploads N] [--fail METHOD:PATH-PREFIX=N]... [--drop METHOD:PATH-PREFIX=N]...
//                       [--slow METHOD:PATH-PREFIX=MS]...
//                       [--processing-seconds S] [--step-onboarding] [--offer-update VERSION]
// The ready file receives, once the server listens, the API address, the sample user's sign-in link
// and the sample user's e-mail sign-in password, one a line.
#include "DevBackend.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QSaveFile>

#include <cstdio>

// Reads the options, sets up a DevBackend from them, opens its database, starts listening and then
// runs the event loop. Everything set on the backend is in place before open() and listen(), so
// the first request already meets the chosen behaviour. The ready file is written only after both
// have succeeded, because it carries the address being served. A bad option value found here ends
// the program with 2, a failure to open, listen or write the ready file with 1; otherwise the
// event loop's result is returned.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    // The third argument names a value and so makes the option take one; a fourth is the default
    // that value() returns when the option is absent.
    parser.addOption({QStringLiteral("database"), QStringLiteral("The SQLite file."), QStringLiteral("file")});
    parser.addOption({QStringLiteral("listen"), QStringLiteral("Address (loopback only)."), QStringLiteral("address"),
                      QStringLiteral("127.0.0.1")});
    parser.addOption({QStringLiteral("ready-file"), QStringLiteral("Where to write the address."), QStringLiteral("file")});
    parser.addOption({QStringLiteral("scheme"), QStringLiteral("The sign-in link's scheme."), QStringLiteral("scheme"),
                      QStringLiteral("murvane")});
    parser.addOption({QStringLiteral("failing-chunk-uploads"),
                      QStringLiteral("Answers the first N chunk uploads with a server error."), QStringLiteral("N"),
                      QStringLiteral("0")});
    parser.addOption({QStringLiteral("fail"),
                      QStringLiteral("Answers the first N requests of the method (or *) whose path below /api/ starts "
                                     "with the prefix with a server error (repeatable)."),
                      QStringLiteral("METHOD:PATH-PREFIX=N")});
    parser.addOption({QStringLiteral("drop"),
                      QStringLiteral("Closes the connection of the first N such requests without an answer (repeatable)."),
                      QStringLiteral("METHOD:PATH-PREFIX=N")});
    parser.addOption({QStringLiteral("slow"),
                      QStringLiteral("Answers every such request MS milliseconds late (repeatable)."),
                      QStringLiteral("METHOD:PATH-PREFIX=MS")});
    parser.addOption({QStringLiteral("processing-seconds"),
                      QStringLiteral("How long a recorded or reanalysed recording stays in processing."), QStringLiteral("S"),
                      QStringLiteral("4")});
    // No value name, so this is a plain switch, read with isSet().
    parser.addOption({QStringLiteral("step-onboarding"),
                      QStringLiteral("The flags pick the step-by-step onboarding instead of the film.")});
    parser.addOption({QStringLiteral("offer-update"),
                      QStringLiteral("The flags name VERSION as the latest version, so the application offers an "
                                     "update to it (without it they name none and no update is offered)."),
                      QStringLiteral("VERSION")});
    // Ends the program itself on an unknown option or a missing value, so the code below sees only
    // options that parsed.
    parser.process(app);

    const QHostAddress address(parser.value(QStringLiteral("listen")));
    if (address != QHostAddress(QHostAddress::LocalHost)) {
        std::fprintf(stderr, "murvane-dev-backend: listens on 127.0.0.1 only\n");
        return 2;
    }
    if (!parser.isSet(QStringLiteral("database"))) {
        std::fprintf(stderr, "murvane-dev-backend: --database is required\n");
        return 2;
    }
    // Declared after app, so it is destroyed before the application object on every return.
    murvane::dev::DevBackend backend;
    backend.setLinkScheme(parser.value(QStringLiteral("scheme")));
    // toInt() gives 0 for text that is not a number, the same as the default. The seconds in the
    // next line may have a fraction, such as 0.5.
    backend.setFailingChunkUploads(parser.value(QStringLiteral("failing-chunk-uploads")).toInt());
    backend.setProcessingSeconds(parser.value(QStringLiteral("processing-seconds")).toDouble());
    // Inverted: the switch asks for the step-by-step onboarding, so its absence turns the journey
    // on.
    backend.setJourneyOnboarding(!parser.isSet(QStringLiteral("step-onboarding")));
    backend.setOfferedUpdate(parser.value(QStringLiteral("offer-update")));
    // Pairs each option with the member function that takes its knobs; the three share one
    // signature, which lets a single loop serve them. Knobs are added by option, not in
    // command-line order: with "--slow GET:a=500 --fail GET:b=2" the failure is added first.
    for (const auto &[option, add] :
         {std::pair{QStringLiteral("fail"), &murvane::dev::DevBackend::addFailure},
          std::pair{QStringLiteral("drop"), &murvane::dev::DevBackend::addDrop},
          std::pair{QStringLiteral("slow"), &murvane::dev::DevBackend::addSlowness}}) {
        for (const QString &text : parser.values(option)) {
            const std::optional<murvane::dev::Knob> knob = murvane::dev::Knob::parse(text);
            // One malformed text stops the start before the database is opened, rather than
            // running with some of the knobs missing.
            if (!knob) {
                std::fprintf(stderr, "murvane-dev-backend: --%s takes METHOD:PATH-PREFIX=N, not %s\n",
                             qPrintable(option), qPrintable(text));
                return 2;
            }
            (backend.*add)(*knob);
        }
    }
    QString error;
    // The || stops at the first failure: listen() is not tried on a database that did not open,
    // and both report through the same error text.
    if (!backend.open(parser.value(QStringLiteral("database")), &error) || !backend.listen(&error)) {
        std::fprintf(stderr, "murvane-dev-backend: %s\n", qPrintable(error));
        return 1;
    }
    std::fprintf(stderr, "murvane-dev-backend: listening on %s\n", qPrintable(backend.apiBaseURL().toString()));
    if (parser.isSet(QStringLiteral("ready-file"))) {
        // The file holds the sample user's sign-in link and password: the owner alone reads it.
        // The permissions go on the file being written, so they can only be set once it is open.
        QSaveFile file(parser.value(QStringLiteral("ready-file")));
        if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            std::fprintf(stderr, "murvane-dev-backend: cannot write the ready file\n");
            return 1;
        }
        // The order of the three lines is what a reader of the file relies on: address, link,
        // password. FullyEncoded percent-encodes the link, so it stays on one line without spaces.
        file.write(backend.apiBaseURL().toString().toUtf8() + '\n');
        file.write(backend.authLink(parser.value(QStringLiteral("scheme"))).toString(QUrl::FullyEncoded).toUtf8() + '\n');
        file.write(backend.password().toUtf8() + '\n');
        // QSaveFile writes to a temporary file and puts it in place here, so whoever waits for the
        // file never finds it half written. An error in one of the writes above also makes
        // commit() fail, which is why they are not checked one by one.
        if (!file.commit()) {
            std::fprintf(stderr, "murvane-dev-backend: cannot write the ready file\n");
            return 1;
        }
    }
    // The seeded meetings' audio, made while the application starts.
    backend.synthesiseAudioInBackground();
    return app.exec();
}
