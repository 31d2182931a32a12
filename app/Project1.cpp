// Program entry: the command line, the application object, the five windows in their
// fixed order, the picture named on the command line, the message loop.
#include <QApplication>
#include <QFile>
#include <QFont>
#include <QMessageBox>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "dialogs/Unit2.h"
#include "dialogs/Unit3.h"
#include "dialogs/Unit4.h"
#include "dialogs/Unit5.h"
#include "common/Messages.h"
#include "app/Startup.h"

namespace {

// Set for the programs a command line of several pictures starts: which window of the
// line this one is (1 for the second picture's). Not for users.
constexpr char kWindowIndex[] = "VELQUOR_WINDOW_INDEX";

std::vector<std::string> Arguments(int argc, char* argv[]) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

int Print(std::FILE* to, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), to) == text.size() && std::fflush(to) == 0
               ? 0
               : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    using vq::ui::CommandLine;
    // --help and --version answer before Qt starts, so they work without a display.
    CommandLine early = vq::ui::ParseCommandLine(Arguments(argc, argv));
    if (early.action == CommandLine::Action::Help) return Print(stdout, vq::ui::FullUsage());
    if (early.action == CommandLine::Action::Version) return Print(stdout, vq::ui::VersionText());

    QApplication app(argc, argv);
    // Qt has now taken its own options off the line; what is left is ours.
    const CommandLine line = vq::ui::ParseCommandLine(Arguments(argc, argv));
    if (line.action == CommandLine::Action::Error) {
        std::fprintf(stderr, "velquor: %s\n%s", line.error.c_str(), vq::ui::ShortUsage().c_str());
        return 2;
    }
    vq::ui::InitialiseApplication(app);
    try {
        vq::ui::CreateWindows();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QStringLiteral("Velquor"),
                              QString::fromStdString(vq::msg::WithFullStop(e.what())));
        return 1;
    }
    Form1->show();
    // A further window of one command line stands stepped from the first, where the
    // settings put it, so the windows do not cover each other exactly.
    Form1->Cascade(qEnvironmentVariableIntValue(kWindowIndex));
    // The picture opens once the window is up and its settings restored, as the open
    // command would open it, errors in the same box.
    QStringList files;
    for (const std::string& f : line.files) files << QFile::decodeName(QByteArray::fromStdString(f));
    // One picture a window: every further one starts a program of its own, told which
    // of the line's windows it is.
    for (qsizetype i = 1; i < files.size(); ++i) {
        QProcess further;
        further.setProgram(QCoreApplication::applicationFilePath());
        further.setArguments({QStringLiteral("--"), files[i]});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kWindowIndex), QString::number(i));
        further.setProcessEnvironment(env);
        further.startDetached();
    }
    const QString file = files.isEmpty() ? QString() : files.first();
    // A testing aid, not for users: close as soon as start-up is done, which saves the
    // settings as any close does.
    const bool quitAfterStart = !qEnvironmentVariableIsEmpty("VELQUOR_QUIT_AFTER_START");
    if (!file.isEmpty() || quitAfterStart) {
        QTimer::singleShot(0, Form1, [file, quitAfterStart] {
            if (!file.isEmpty()) Form1->Guarded([&] { Form1->OpenPicture(file); });
            if (quitAfterStart) Form1->close();
        });
    }
    int rc = app.exec();
    vq::ui::DestroyWindows();
    return rc;
}
