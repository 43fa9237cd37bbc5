// A small window that shows a meeting's participant list, for the accessibility tests and benchmark.
// Arguments: the participant labels, or "--count N" for N generated ones and "--filler M" for a
// chat panel of M labels after the participant list (searched first). Commands on standard
// input: "speak <index>" marks one participant as speaking (-1: nobody).
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTextStream>
#include <QVBoxLayout>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList labels = app.arguments().mid(1);
    int filler = 0;
    if (labels.size() == 4 && labels[0] == QLatin1String("--count") && labels[2] == QLatin1String("--filler")) {
        filler = labels[3].toInt();
        labels = labels.mid(0, 2);
    }
    if (labels.size() == 2 && labels[0] == QLatin1String("--count")) {
        const int count = labels[1].toInt();
        labels.clear();
        for (int i = 0; i < count; ++i)
            labels.append(QStringLiteral("Participant %1").arg(i + 1));
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("Meeting"));
    auto *layout = new QVBoxLayout(&window);
    auto *chat = new QLineEdit(&window);
    chat->setAccessibleName(QStringLiteral("Typed Name"));
    layout->addWidget(chat);
    auto *box = new QGroupBox(QStringLiteral("Participants"), &window);
    auto *boxLayout = new QVBoxLayout(box);
    QList<QLabel *> rows;
    for (const QString &label : labels) {
        auto *row = new QLabel(label, box);
        row->setAccessibleDescription(QStringLiteral("muted"));
        boxLayout->addWidget(row);
        rows.append(row);
    }
    layout->addWidget(box);
    if (filler > 0) {
        auto *chatBox = new QWidget(&window);
        auto *chatLayout = new QVBoxLayout(chatBox);
        for (int i = 0; i < filler; ++i)
            chatLayout->addWidget(new QLabel(QStringLiteral("Message %1").arg(i + 1), chatBox));
        layout->addWidget(chatBox);
    }
    window.show();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[256];
        const ssize_t size = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (size <= 0) {
            app.quit();
            return;
        }
        line[size] = 0;
        for (const QString &command : QString::fromUtf8(line).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (!command.startsWith(QLatin1String("speak ")))
                continue;
            const int index = command.mid(6).trimmed().toInt();
            for (int i = 0; i < rows.size(); ++i)
                rows[i]->setAccessibleDescription(i == index ? QStringLiteral("speaking") : QStringLiteral("muted"));
        }
        std::fputs("ok\n", stdout);
        std::fflush(stdout);
    });
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    return app.exec();
}
