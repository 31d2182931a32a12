/*
 * Sets the application's name, icon, font and Japanese translation once at start-up, and fixes the
 * help page's path before any window exists. It creates the main window and its four dialogs,
 * wires them together, and tears them down after the message loop ends. It parses the command line
 * in two passes: first for the answers that need no display, then for file names. It decides where
 * the settings file and help page live by checking whether the running executable sits in an
 * installed bin folder. InitialiseApplication relies on the QApplication existing, because the
 * help path comes from the executable's folder.
 */
#include "app/Startup.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/Unit1.h"
#include "dialogs/Unit2.h"
#include "dialogs/Unit3.h"
#include "dialogs/Unit4.h"
#include "dialogs/Unit5.h"
#include "platform/QtGlyphs.h"

namespace vq::ui {

namespace {

// canonicalFilePath is empty for a path that does not exist, so the fallback gives a cleaned
// absolute path instead. For example, a missing "/opt/x/../bin" becomes "/opt/bin", and
// comparisons with it still work.
QString Canonical(const QString& path) {
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : c;
}

QString RunningExeDir() { return Canonical(QCoreApplication::applicationDirPath()); }

}  // namespace

void InitialiseApplication(QApplication& app) {
    app.setApplicationName(QStringLiteral("Velquor"));
    app.setApplicationDisplayName(QString());
    app.setApplicationVersion(QStringLiteral(VELQUOR_VERSION));
    // Lets the desktop match the windows to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(VELQUOR_APP_ID));
    app.setWindowIcon(ProgramIcon());
    // The windows are designed in "ＭＳ Ｐゴシック" 9 pt; IPA P Gothic from the system's
    // Japanese fonts stands in for it.
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"),
                               {QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック"),
                                QStringLiteral("Noto Sans CJK JP")});
    // 12 pixels is 9 pt at 96 dots per inch (9 × 96 / 72 = 12).
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPixelSize(12);
    app.setFont(font);
    // The standard dialogs (open, save, colour) speak Japanese like the rest of the program.
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    // HelpPath is set here, before any window exists.
    TForm1::HelpPath() = RunningHelpFile();
}

// Form1 is made first because the dialogs are created with it as their owner. Each dialog is
// reachable both through its global and through Form1's member of the same name.
// UpdateCommandStates runs only after all four members are set.
void CreateWindows() {
    Form1 = new TForm1;
    ::Form2 = new TForm2(Form1);
    ::Form3 = new TForm3(Form1);
    ::AboutBox = new TAboutBox(Form1);
    ::Form5 = new TForm5(Form1);
    Form1->Form2 = ::Form2;
    Form1->Form3 = ::Form3;
    Form1->AboutBox = ::AboutBox;
    Form1->Form5 = ::Form5;
    Form1->UpdateCommandStates();
}

void DestroyWindows() {
    // Only Form1 is deleted here. The four dialogs were created with Form1 as their owner, and
    // their globals are only cleared.
    delete Form1;
    Form1 = nullptr;
    ::Form2 = nullptr;
    ::Form3 = nullptr;
    ::AboutBox = nullptr;
    ::Form5 = nullptr;
}

// ---------------------------------------------------------------- command line

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    // The first pass looks only for --help and --version, so they win even on a line that would
    // fail the second pass.
    CommandLine c;
    // --help and --version answer even on a line that is wrong elsewhere.
    for (const std::string& a : args) {
        // Anything after "--" is a name. For example, "velquor -- --help" opens a file called
        // --help instead of printing the help.
        if (a == "--") break;
        if (a == "--help" || a == "-h") {
            c.action = CommandLine::Action::Help;
            return c;
        }
        if (a == "--version") {
            c.action = CommandLine::Action::Version;
            return c;
        }
    }
    bool optionsEnded = false;
    for (const std::string& a : args) {
        // Only the first "--" ends the options; a second one is taken as a file name.
        if (!optionsEnded && a == "--") {
            optionsEnded = true;
            continue;
        }
        // A lone "-" is a name, as in the batch tool.
        if (!optionsEnded && a.size() > 1 && a[0] == '-') {
            // Qt has already removed its own options, so any remaining argument that starts with
            // '-' and is longer than one character is unknown. The message names that argument.
            c.action = CommandLine::Action::Error;
            c.error = "不明なオプション " + a;
            return c;
        }
        // An empty argument is refused even after "--", because it names no file.
        if (a.empty()) {
            c.action = CommandLine::Action::Error;
            c.error = "画像の名前が空です";
            return c;
        }
        // Files keep their command-line order, and the first one opens in this window.
        c.files.push_back(a);
    }
    return c;
}

// The version text is joined to the macro at compile time.
std::string VersionText() { return "velquor " VELQUOR_VERSION "\n"; }

std::string ShortUsage() {
    return "使い方: velquor [FILE...]\n"
           "詳しくは velquor --help を見てください。\n";
}

// The exit codes listed here are the ones main returns: 0, 1 when the windows cannot be created,
// and 2 for a bad command line.
std::string FullUsage() {
    return "使い方: velquor [FILE...]\n"
           "\n"
           "グラフの画像を数値化するウィンドウを開きます。FILE を指定すると、\n"
           "「ファイル」→「開く」と同じように起動時にその画像を開きます。\n"
           "2 つ目からの FILE は、それぞれ新しいウィンドウで開きます。\n"
           "\n"
           "  --help       この説明を表示\n"
           "  --version    版番号を表示\n"
           "\n"
           "Qt の標準オプション (-platform、-style など) も使えます。\n"
           "終了コード: 0 正常終了、1 起動の失敗、2 コマンドラインの誤り\n";
}

// ---------------------------------------------------------------- where files are

bool IsInstalledFolder(const QString& exeDir, const QString& installBinDir) {
    // Both sides are canonicalised, so a path reached through a symlink still matches the built-in
    // bin folder.
    const QString dir = Canonical(exeDir);
    if (dir == Canonical(installBinDir)) return true;
    return QFileInfo::exists(dir + QStringLiteral("/" VELQUOR_BIN_TO_DATA "/velquor-help.html"));
}

QString SettingsFileFor(const QString& exeFile, bool installed, const QString& xdgConfigHome,
                        const QString& home) {
    // A dot counts as the start of an extension only if it comes after the last slash. So
    // "/x/velquor.exe" gives "/x/velquor.INI", but "/opt/v1.2/velquor" gives
    // "/opt/v1.2/velquor.INI".
    const int slash = exeFile.lastIndexOf(QLatin1Char('/'));
    const int dot = exeFile.lastIndexOf(QLatin1Char('.'));
    const QString beside = (dot > slash ? exeFile.left(dot) : exeFile) + QStringLiteral(".INI");
    // A file already beside an installed program makes it a portable copy.
    if (!installed || QFileInfo::exists(beside)) return beside;
    // Only an absolute XDG_CONFIG_HOME counts; anything else means the default.
    const QString config = QDir::isAbsolutePath(xdgConfigHome)
                               ? xdgConfigHome
                               : QDir(home).filePath(QStringLiteral(".config"));
    // cleanPath removes a doubled slash. For example, XDG_CONFIG_HOME "/home/u/.config/" gives
    // "/home/u/.config/velquor/velquor.INI".
    return QDir::cleanPath(config + QStringLiteral("/velquor/velquor.INI"));
}

// The environment and the executable's place are read on every call.
QString RunningSettingsFile() {
    const bool installed =
        IsInstalledFolder(RunningExeDir(), QStringLiteral(VELQUOR_INSTALL_BINDIR));
    return SettingsFileFor(QCoreApplication::applicationFilePath(), installed,
                           qEnvironmentVariable("XDG_CONFIG_HOME"), QDir::homePath());
}

QString RunningHelpFile() {
    const QString dir = RunningExeDir();
    if (IsInstalledFolder(dir, QStringLiteral(VELQUOR_INSTALL_BINDIR)))
        return QDir::cleanPath(dir + QStringLiteral("/" VELQUOR_BIN_TO_DATA "/velquor-help.html"));
    // Outside an install, the help page sits in a help folder beside the executable; dir is
    // already canonical.
    return dir + QStringLiteral("/help/velquor-help.html");
}

// mkpath creates every missing parent and also succeeds when the folder already exists; its result
// is ignored.
void MakeFolderFor(const QString& path) { QDir().mkpath(QFileInfo(path).absolutePath()); }

}  // namespace vq::ui
