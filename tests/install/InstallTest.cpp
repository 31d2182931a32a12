// The program as a user gets it: the window's command line, where the settings file and
// help page are found, a tree installed into a scratch prefix and the Debian package built
// by README.md's own command (their files, the desktop validators, the manual pages, both
// programs run from there; the package's control fields and file modes).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QThread>
#include <QXmlStreamReader>
#include <chrono>
#include <climits>
#include <csignal>
#include <iostream>
#include <map>
#include <memory>
#include <set>

#include "app/Startup.h"
#include "app/Unit1.h"
#include "dialogs/Unit4.h"

namespace {

const QString kId = QStringLiteral(VELQUOR_APP_ID);

void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ---------------------------------------------------------------- command line

struct LineCase {
    const char* name;
    std::vector<std::string> args;
    vq::ui::CommandLine::Action action;
    std::vector<std::string> files;
    std::string error;
};

class WindowCommandLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(WindowCommandLine, Parses) {
    const LineCase& c = GetParam();
    const vq::ui::CommandLine line = vq::ui::ParseCommandLine(c.args);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.files, c.files);
    EXPECT_EQ(line.error, c.error);
}

using A = vq::ui::CommandLine::Action;
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowCommandLine,
    ::testing::Values(
        LineCase{"Nothing", {}, A::Run, {}, ""},
        LineCase{"File", {"scan.jpg"}, A::Run, {"scan.jpg"}, ""},
        LineCase{"SeveralFiles", {"a.bmp", "b.png", "c.pdf"}, A::Run, {"a.bmp", "b.png", "c.pdf"}, ""},
        LineCase{"LoneDashIsAName", {"-"}, A::Run, {"-"}, ""},
        LineCase{"DashNameAfterEnd", {"--", "-odd.bmp"}, A::Run, {"-odd.bmp"}, ""},
        LineCase{"VersionAfterEndIsAName", {"--", "--version"}, A::Run, {"--version"}, ""},
        LineCase{"Version", {"--version"}, A::Version, {}, ""},
        LineCase{"VersionWinsOverMistakes", {"a.bmp", "b.bmp", "--bogus", "--version"},
                 A::Version, {}, ""},
        LineCase{"ShortHelp", {"-h"}, A::Help, {}, ""},
        LineCase{"FirstOfHelpAndVersion", {"--help", "--version"}, A::Help, {}, ""},
        LineCase{"UnknownLong", {"--bogus"}, A::Error, {}, "不明なオプション --bogus"},
        LineCase{"UnknownShort", {"x.bmp", "-q"}, A::Error, {"x.bmp"}, "不明なオプション -q"},
        LineCase{"EmptyName", {""}, A::Error, {}, "画像の名前が空です"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- where files are

// A scratch tree with an installed prefix, a build folder and a lone copy.
class Places : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
        WriteFile(root + "/prefix/bin/velquor", "x");
        WriteFile(QDir::cleanPath(root + "/prefix/bin/" VELQUOR_BIN_TO_DATA "/velquor-help.html"), "x");
        WriteFile(root + "/build/velquor", "x");
        WriteFile(root + "/build/help/velquor-help.html", "x");
        WriteFile(root + "/copy/velquor", "x");
        WriteFile(root + "/portable/bin/velquor", "x");
        WriteFile(root + "/portable/bin/velquor.INI", "");
    }
    QTemporaryDir dir;
    QString root;
};

TEST_F(Places, InstalledFolder) {
    const struct {
        const char* dir;
        const char* installBinDir;
        bool installed;
    } cases[] = {
        {"prefix/bin", "/nowhere/bin", true},  // moved or installed under another prefix
        {"build", "/nowhere/bin", false},
        {"copy", "/nowhere/bin", false},
        {"copy", "copy", true},              // the bin folder built in
        {"copy/../copy", "copy", true},      // compared as real paths
        {"build", "copy", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir);
        const QString builtIn =
            c.installBinDir[0] == '/' ? QString(c.installBinDir) : root + "/" + c.installBinDir;
        EXPECT_EQ(vq::ui::IsInstalledFolder(root + "/" + c.dir, builtIn), c.installed);
    }
}

TEST_F(Places, SettingsFile) {
    const struct {
        const char* exe;
        bool installed;
        const char* xdg;  // "@" stands for the scratch root
        const char* expected;
    } cases[] = {
        {"build/velquor", false, "@/cfg", "build/velquor.INI"},
        {"build/velquor.bin", false, "", "build/velquor.INI"},
        {"odd.dir/velquor", false, "", "odd.dir/velquor.INI"},
        {"prefix/bin/velquor", true, "@/cfg", "cfg/velquor/velquor.INI"},
        {"prefix/bin/velquor", true, "", "home/.config/velquor/velquor.INI"},
        {"prefix/bin/velquor", true, "relative/cfg", "home/.config/velquor/velquor.INI"},
        {"portable/bin/velquor", true, "@/cfg", "portable/bin/velquor.INI"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.exe) + " xdg=" + c.xdg);
        QString xdg = QString::fromUtf8(c.xdg);
        xdg.replace(QLatin1Char('@'), root);
        EXPECT_EQ(vq::ui::SettingsFileFor(root + "/" + c.exe, c.installed, xdg, root + "/home"),
                  root + "/" + c.expected);
    }
}

// ---------------------------------------------------------------- where they are shown

class ShownPlace : public ::testing::Test {
protected:
    void SetUp() override {
        TForm1::SettingsPathOverride() =
            QStringLiteral("/home/someone-with-a-long-name/.config/velquor/velquor.INI");
    }
    void TearDown() override { TForm1::SettingsPathOverride().clear(); }
    QString Line() const { return QStringLiteral("設定ファイル: ") + TForm1::SettingsPath(); }
};

TEST_F(ShownPlace, AboutBox) {
    TAboutBox box(nullptr);
    box.show();
    QApplication::processEvents();
    EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("Version"))->text(),
              QStringLiteral("Ver " VELQUOR_VERSION));
    QLabel* label = box.SettingsFile;
    EXPECT_EQ(label->text(), Line());
    EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
    // The whole path shows: wrapped within the label's height.
    ASSERT_TRUE(label->wordWrap());
    EXPECT_LE(label->heightForWidth(label->width()), label->height());
    EXPECT_LE(label->geometry().bottom(), label->parentWidget()->contentsRect().bottom());
}

TEST_F(ShownPlace, HelpWindowLineAbovePage) {
    const QString previous = TForm1::HelpPath();
    TForm1::HelpPath() = QStringLiteral(VELQUOR_BUILD_DIR "/help/velquor-help.html");
    vq::ui::CreateWindows();
    for (int showing = 0; showing < 2; ++showing) {
        SCOPED_TRACE(showing == 0 ? "first showing" : "shown again");
        Form1->Guarded([] { Form1->H2Click(); });
        QApplication::processEvents();
        QTextBrowser* help = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("HelpWindow")) help = qobject_cast<QTextBrowser*>(w);
        ASSERT_NE(help, nullptr);
        const QTextBlock first = help->document()->firstBlock();
        EXPECT_EQ(first.text(), Line());
        EXPECT_EQ(first.blockFormat().headingLevel(), 0);
        EXPECT_FALSE(first.next().text().isEmpty());
        EXPECT_NE(first.next().text(), Line());
        EXPECT_EQ(first.next().blockFormat().headingLevel(), 1);
    }
    vq::ui::DestroyWindows();
    TForm1::HelpPath() = previous;
}

// ---------------------------------------------------------------- the installed tree

struct Outcome {
    int exitCode = -1;
    QByteArray out, err;
};

Outcome Execute(const QString& program, const QStringList& args,
            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    Outcome r;
    if (!p.waitForStarted(10000)) {
        r.err = "could not start " + program.toUtf8();
        return r;
    }
    p.closeWriteChannel();
    // A window that does not close (an error box waiting for a click) fails here
    // instead of hanging the run.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        r.err = "timed out: " + program.toUtf8() + " " + args.join(' ').toUtf8();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err += p.readAllStandardError();
    return r;
}

// A 5 x 3 picture, white with a black middle row: bottom-up 24-bit rows of 16 bytes.
QByteArray TinyBmp() {
    const int w = 5, h = 3, stride = 16;
    QByteArray b(54 + stride * h, '\0');
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xff);
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, quint32(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    b[26] = 1;
    b[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 3 * w; ++x) b[54 + y * stride + x] = char(y == 1 ? 0 : 0xff);
    return b;
}

// ---------------------------------------------------------------- the Debian package

// The package is built exactly as README.md tells a user to, so instructions that drift
// from what works fail here. The build compiles the program again, so it runs once, for
// the first test that needs it.
struct PackageBuild {
    QString command;      // the README's line, as a user types it
    QString folder;       // the build folder it names
    QString deb;          // the file the README's install line names
    std::string failure;  // why there is no package; empty when there is one
};

// Below the test's TIMEOUT in CMakeLists.txt, so the test, not ctest, stops a slow build
// and can stop all of it.
constexpr std::chrono::minutes kPackageBudget{40};

QString SourceDir() { return QStringLiteral(VELQUOR_SOURCE_DIR); }

std::string ReadInstructions(PackageBuild& b) {
    static const QRegularExpression installLine(
        QStringLiteral("^    sudo apt install (\\./\\S+\\.deb)\\s*$"));
    static const QRegularExpression folderOption(QStringLiteral("\\s-B\\s*(\\S+)"));
    QStringList commands, debs;
    for (const QString& line : QString::fromUtf8(ReadAll(SourceDir() + "/README.md")).split('\n')) {
        if (!line.startsWith(QLatin1String("    "))) continue;
        if (line.contains(QLatin1String("--target package"))) commands << line.trimmed();
        if (const auto m = installLine.match(line); m.hasMatch()) debs << m.captured(1);
    }
    if (commands.size() != 1 || debs.size() != 1)
        return "README.md should show one command line that builds the package (--target package) "
               "and one `sudo apt install ./FILE.deb`; found " +
               std::to_string(commands.size()) + " and " + std::to_string(debs.size());
    b.command = commands.front();
    const auto folder = folderOption.match(b.command);
    if (!folder.hasMatch())
        return "the package command names no build folder (-B): " + b.command.toStdString();
    b.folder = QDir::cleanPath(SourceDir() + "/" + folder.captured(1));
    b.deb = QDir::cleanPath(SourceDir() + "/" + debs.front());
    return {};
}

// Test runs from two build folders of one tree would build into the same package folder
// at once; they take turns. The lock goes with the process.
bool LockPackageFolder(const QString& folder, const QDeadlineTimer& deadline) {
    const QByteArray key =
        QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    const int fd = open(QFile::encodeName(QDir::tempPath() + "/velquor-package-" + key + ".lock"),
                        O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return true;  // nowhere to keep a lock: build unguarded rather than not at all
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(500);
    }
    return true;
}

volatile sig_atomic_t buildGroup = 0;

// A test run stopped by hand stops the build with it, so nothing goes on writing into the
// build folder behind the next run's back.
void StopBuildAndDie(int sig) {
    if (buildGroup > 0) kill(-buildGroup, SIGTERM);
    signal(sig, SIG_DFL);
    raise(sig);
}

std::string Tail(const QString& log, int lines) {
    QList<QByteArray> all = ReadAll(log).split('\n');
    while (!all.isEmpty() && all.back().isEmpty()) all.pop_back();
    std::string text;
    for (qsizetype i = std::max<qsizetype>(0, all.size() - lines); i < all.size(); ++i)
        text += "    | " + all[i].toStdString() + "\n";
    return text;
}

std::string RunPackageCommand(const PackageBuild& b, const QDeadlineTimer& deadline,
                              const QString& log) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The command stays as a user types it; the compiler cache comes in through the
    // environment, whose launcher CMake takes as the default. The package's programs are
    // stripped, so their objects may come from any build folder of this tree.
    if (!QStandardPaths::findExecutable(QStringLiteral("ccache")).isEmpty()) {
        for (const char* var : {"CMAKE_C_COMPILER_LAUNCHER", "CMAKE_CXX_COMPILER_LAUNCHER"})
            if (!env.contains(QString::fromLatin1(var)))
                env.insert(QString::fromLatin1(var), QStringLiteral("ccache"));
        if (!env.contains(QStringLiteral("CCACHE_BASEDIR")))
            env.insert(QStringLiteral("CCACHE_BASEDIR"), SourceDir());
        if (!env.contains(QStringLiteral("CCACHE_NOHASHDIR")))
            env.insert(QStringLiteral("CCACHE_NOHASHDIR"), QStringLiteral("1"));
    }
    const bool folderExisted = QFileInfo::exists(b.folder);
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(SourceDir());
    p.setStandardInputFile(QProcess::nullDevice());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardOutputFile(log);
    // A group of its own, so that a build cut short stops whole: cmake, ninja, cpack.
    p.setChildProcessModifier([] { setpgid(0, 0); });
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), b.command});
    if (!p.waitForStarted()) return "could not start /bin/sh: " + p.errorString().toStdString();
    const pid_t group = pid_t(p.processId());
    buildGroup = group;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, StopBuildAndDie);
    const qint64 left = deadline.remainingTime();
    const bool finished = p.waitForFinished(int(std::min<qint64>(left < 0 ? 0 : left, INT_MAX)));
    if (!finished) {
        kill(-group, SIGTERM);  // ninja stops its compilers on SIGTERM
        QDeadlineTimer grace(std::chrono::seconds(20));
        // The shell stays in the group until it is reaped.
        while (kill(-group, 0) == 0 && !grace.hasExpired())
            if (p.waitForFinished(100)) QThread::msleep(100);
        kill(-group, SIGKILL);
        p.waitForFinished(-1);
    }
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
    buildGroup = 0;

    const std::string ran =
        "run in " + SourceDir().toStdString() + ":\n    " + b.command.toStdString() + "\n";
    if (!finished) {
        // A configuration cut short could leave a folder the next run trips over.
        if (!folderExisted) QDir(b.folder).removeRecursively();
        return "README.md's package command did not finish within " +
               std::to_string(kPackageBudget.count()) + " minutes and was stopped, " + ran +
               "The last lines it wrote:\n" + Tail(log, 40);
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return "README.md's package command failed (exit status " + std::to_string(p.exitCode()) +
               "), " + ran + "The last lines it wrote:\n" + Tail(log, 40) +
               "(./build.sh deps installs every tool the package build needs.)\n";
    if (!QFileInfo::exists(b.deb)) {
        const QStringList made = QDir(b.folder).entryList({QStringLiteral("*.deb")}, QDir::Files);
        return "README.md's package command made no " + b.deb.toStdString() +
               ", the file its install line names, but " +
               (made.isEmpty() ? std::string("no package at all") : made.join(' ').toStdString()) +
               "; " + ran;
    }
    return {};
}

const PackageBuild& BuiltPackage() {
    static const PackageBuild built = [] {
        PackageBuild b;
        b.failure = ReadInstructions(b);
        if (!b.failure.empty()) return b;
        const QDeadlineTimer deadline(kPackageBudget);
        if (!LockPackageFolder(b.folder, deadline)) {
            b.failure = "another test run kept " + b.folder.toStdString() + " busy for " +
                        std::to_string(kPackageBudget.count()) + " minutes";
            return b;
        }
        // A package left by an earlier run must not pass for this one's.
        QFile::remove(b.deb);
        QTemporaryDir logDir;
        QElapsedTimer clock;
        clock.start();
        b.failure = RunPackageCommand(b, deadline, logDir.filePath(QStringLiteral("package.log")));
        std::cout << "[          ] the package command took " << clock.elapsed() / 1000 << " s\n";
        return b;
    }();
    return built;
}

// ---------------------------------------------------------------- the installed tree

// The same checks run over a tree installed into a scratch prefix by cmake --install and
// over the Debian package unpacked (its files under usr/).
enum class Source { Prefix, Package };

void PrintTo(Source source, std::ostream* os) {
    *os << (source == Source::Prefix ? "cmake --install" : "the package unpacked");
}

struct Tree {
    ~Tree() {
        // The tests make the bin folder read-only; the scratch tree goes all the same.
        chmod(QFile::encodeName(root + "/bin").constData(), 0755);
    }
    QTemporaryDir dir;
    QString top;          // what was installed or unpacked into
    QString root;         // the prefix within it
    std::string failure;  // why there is no tree; empty when there is one
};

std::map<Source, std::unique_ptr<Tree>>& Trees() {
    static std::map<Source, std::unique_ptr<Tree>> trees;
    return trees;
}

const Tree& TreeFor(Source source) {
    std::unique_ptr<Tree>& tree = Trees()[source];
    if (tree) return *tree;
    tree = std::make_unique<Tree>();
    tree->top = tree->dir.filePath(QStringLiteral("tree"));
    Outcome made;
    if (source == Source::Prefix) {
        tree->root = tree->top;
        made = Execute(QStringLiteral(VELQUOR_CMAKE),
                       {"--install", VELQUOR_BUILD_DIR, "--prefix", tree->top});
    } else {
        tree->root = tree->top + "/usr";
        if (const PackageBuild& b = BuiltPackage(); !b.failure.empty()) {
            tree->failure = b.failure;
            return *tree;
        }
        made = Execute(QStringLiteral("dpkg-deb"), {"-x", BuiltPackage().deb, tree->top});
    }
    if (made.exitCode != 0) tree->failure = made.err.toStdString() + made.out.toStdString();
    return *tree;
}

// Every test that needs a missing tree fails; the whole reason is told once.
std::string ToldOnce(const std::string& failure) {
    static std::set<std::string> told;
    return told.insert(failure).second ? failure
                                       : "as above: " + failure.substr(0, failure.find('\n'));
}

class DropTrees : public ::testing::Environment {
  public:
    void TearDown() override { Trees().clear(); }
};

class Installed : public ::testing::TestWithParam<Source> {
  protected:
    void SetUp() override {
        tree = &TreeFor(GetParam());
        ASSERT_TRUE(tree->failure.empty()) << ToldOnce(tree->failure);
    }
    QString At(const QString& relative) const { return tree->root + "/" + relative; }
    QString Scratch(const QString& name) const { return tree->dir.filePath(name); }
    static QProcessEnvironment Env() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        return env;
    }

    const Tree* tree = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Prefix, Installed, ::testing::Values(Source::Prefix),
                         [](const auto&) { return std::string("CmakeInstall"); });
INSTANTIATE_TEST_SUITE_P(Package, Installed, ::testing::Values(Source::Package),
                         [](const auto&) { return std::string("Unpacked"); });

TEST_P(Installed, TreeHoldsEveryFileAndNothingElse) {
    const std::set<QString> expected = {
        "bin/velquor",
        "bin/velquor-cli",
        "share/velquor/velquor-help.html",
        "share/applications/" + kId + ".desktop",
        "share/metainfo/" + kId + ".metainfo.xml",
        "share/icons/hicolor/scalable/apps/" + kId + ".svg",
        "share/icons/hicolor/48x48/apps/" + kId + ".png",
        "share/icons/hicolor/128x128/apps/" + kId + ".png",
        "share/icons/hicolor/256x256/apps/" + kId + ".png",
        "share/man/man1/velquor.1.gz",
        "share/man/man1/velquor-cli.1.gz",
        "share/man/ja/man1/velquor.1.gz",
        "share/man/ja/man1/velquor-cli.1.gz",
        "share/doc/velquor/copyright",
        "share/doc/velquor/changelog.gz",
    };
    // Nothing outside the prefix either: the package puts all its files under usr/.
    std::set<QString> found;
    QDirIterator it(tree->top, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) found.insert(QDir(tree->root).relativeFilePath(it.next()));
    EXPECT_EQ(found, expected);
    for (const char* exe : {"bin/velquor", "bin/velquor-cli"})
        EXPECT_TRUE(QFileInfo(At(exe)).isExecutable()) << exe;
}

TEST_P(Installed, IconsAreTheirSize) {
    for (int size : {48, 128, 256}) {
        QImageReader png(At(QStringLiteral("share/icons/hicolor/%1x%1/apps/").arg(size) + kId + ".png"));
        EXPECT_EQ(png.size(), QSize(size, size)) << size;
    }
    QXmlStreamReader svg(ReadAll(At("share/icons/hicolor/scalable/apps/" + kId + ".svg")));
    while (!svg.atEnd() && !svg.isStartElement()) svg.readNext();
    EXPECT_EQ(svg.name(), QStringLiteral("svg"));
    EXPECT_EQ(svg.attributes().value(QStringLiteral("viewBox")), QStringLiteral("0 0 32 32"));
    while (!svg.atEnd()) svg.readNext();
    EXPECT_FALSE(svg.hasError()) << svg.errorString().toStdString();
}

TEST_P(Installed, DesktopEntryAndMetadataValidate) {
    const struct {
        const char* tool;
        QStringList args;
        const char* expectedOutput;
    } cases[] = {
        // Hints are advice, not faults: the entry names three main categories on purpose.
        {"desktop-file-validate", {"--no-hints", At("share/applications/" + kId + ".desktop")}, ""},
        {"appstreamcli",
         {"validate", "--no-net", "--pedantic", At("share/metainfo/" + kId + ".metainfo.xml")},
         "✔ Validation was successful.\n"},
        {"appstreamcli",
         {"validate-tree", "--no-net", "--pedantic", tree->top},
         "✔ Validation was successful.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.args.first().toStdString());
        const Outcome r = Execute(QString::fromUtf8(c.tool), c.args, Env());
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(QString::fromUtf8(r.out + r.err).trimmed(), QString::fromUtf8(c.expectedOutput).trimmed());
    }
}

// Every option the programs' own usage texts name.
std::set<QString> OptionsIn(const std::string& usage) {
    std::set<QString> names;
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])--?[a-z][a-z-]*"));
    auto it = option.globalMatch(QString::fromStdString(usage));
    while (it.hasNext()) names.insert(it.next().captured());
    return names;
}

TEST_P(Installed, ManualPagesRenderCleanlyAndNameEveryOption) {
    // velquor-cli's usage comes from the same binary's library; run the installed one.
    const Outcome cliHelp = Execute(At("bin/velquor-cli"), {"--help"}, Env());
    ASSERT_EQ(cliHelp.exitCode, 0);
    const std::set<QString> windowOptions = OptionsIn(vq::ui::FullUsage());
    const std::set<QString> cliOptions = OptionsIn(cliHelp.out.toStdString());
    ASSERT_TRUE(windowOptions.count("--version") && cliOptions.count("--save-image"));
    const struct {
        const char* page;
        const std::set<QString>* options;
    } pages[] = {
        {"share/man/man1/velquor.1.gz", &windowOptions},
        {"share/man/man1/velquor-cli.1.gz", &cliOptions},
        {"share/man/ja/man1/velquor.1.gz", &windowOptions},
        {"share/man/ja/man1/velquor-cli.1.gz", &cliOptions},
    };
    QProcessEnvironment env = Env();
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    for (const auto& p : pages) {
        SCOPED_TRACE(p.page);
        const Outcome r = Execute(QStringLiteral("man"), {"--warnings", "-l", At(p.page)}, env);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err.toStdString(), "");
        // man hyphenates nothing in option names, but may set them in bold by overstriking.
        const QString text = QString::fromUtf8(r.out).remove(QRegularExpression(QStringLiteral(".\b")));
        for (const QString& option : *p.options)
            EXPECT_TRUE(text.contains(option)) << option.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("velquor " VELQUOR_VERSION)));
    }
}

TEST_P(Installed, VersionAgreesEverywhere) {
    QXmlStreamReader meta(ReadAll(At("share/metainfo/" + kId + ".metainfo.xml")));
    while (!meta.atEnd() && !(meta.isStartElement() && meta.name() == QStringLiteral("release")))
        meta.readNext();
    EXPECT_EQ(meta.attributes().value(QStringLiteral("version")), QStringLiteral(VELQUOR_VERSION));
    const Outcome changelog =
        Execute(QStringLiteral("gzip"), {"-dc", At("share/doc/velquor/changelog.gz")});
    EXPECT_TRUE(changelog.out.startsWith("velquor (" VELQUOR_VERSION ") ")) << changelog.out.toStdString();
    const struct {
        const char* exe;
        const char* text;
    } cases[] = {{"bin/velquor", "velquor " VELQUOR_VERSION "\n"},
                 {"bin/velquor-cli", "velquor-cli " VELQUOR_VERSION "\n"}};
    // No display, no platform: --version answers before the window system is needed.
    QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
    for (const char* var : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) bare.remove(var);
    for (const auto& c : cases) {
        const Outcome r = Execute(At(c.exe), {"--version"}, bare);
        EXPECT_EQ(r.exitCode, 0) << c.exe << r.err.toStdString();
        EXPECT_EQ(r.out.toStdString(), c.text);
    }
}

TEST_P(Installed, BatchToolScans) {
    const QString picture = Scratch(QStringLiteral("tiny.bmp"));
    WriteFile(picture, TinyBmp());
    const Outcome r = Execute(At("bin/velquor-cli"),
                          {picture, "--scan", "0,0,4,2", "--divisions", "10", "--csv", "-"}, Env());
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("X,Y,\r\n")) << r.out.toStdString();
    EXPECT_GT(r.out.count('\n'), 1) << "no point found on the black row";
}

TEST_P(Installed, WindowRefusesAnUnknownOption) {
    const Outcome r = Execute(At("bin/velquor"), {"--bogus"}, Env());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out.toStdString(), "");
    // Qt may note things about the session first; the program's own lines come last.
    EXPECT_TRUE(r.err.endsWith(QByteArray::fromStdString("velquor: 不明なオプション --bogus\n" +
                                                         vq::ui::ShortUsage())))
        << r.err.toStdString();
}

// The installed window, started with a picture and closed at once as a user whose bin
// folder is read-only, keeps its settings in the configuration folder and makes it.
TEST_P(Installed, WindowKeepsSettingsInTheConfigurationFolder) {
    const QString picture = Scratch(QStringLiteral("tiny.bmp"));
    WriteFile(picture, TinyBmp());
    ASSERT_EQ(chmod(QFile::encodeName(At("bin")).constData(), 0555), 0);
    const struct {
        const char* name;
        bool setXdg;
        const char* file;  // under the scratch folder
    } cases[] = {
        {"XDG_CONFIG_HOME set", true, "config/velquor/velquor.INI"},
        {"XDG_CONFIG_HOME empty", false, "home/.config/velquor/velquor.INI"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir scratch;
        QProcessEnvironment env = Env();
        env.insert(QStringLiteral("HOME"), scratch.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"),
                   c.setXdg ? scratch.filePath(QStringLiteral("config")) : QString());
        env.insert(QStringLiteral("VELQUOR_QUIT_AFTER_START"), QStringLiteral("1"));
        const Outcome r = Execute(At("bin/velquor"), {picture}, env);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QByteArray ini = ReadAll(scratch.filePath(QString::fromUtf8(c.file)));
        EXPECT_TRUE(ini.contains("[ScanConfig]")) << c.file;
        EXPECT_FALSE(QFileInfo::exists(At("bin/velquor.INI")));
    }
}

// ---------------------------------------------------------------- the package file

// What the package says of itself, beyond the files it installs (checked above).
class Package : public ::testing::Test {
  protected:
    void SetUp() override {
        const Tree& unpacked = TreeFor(Source::Package);
        ASSERT_TRUE(unpacked.failure.empty()) << ToldOnce(unpacked.failure);
    }
    static QString Deb() { return BuiltPackage().deb; }
    static QString Field(const QString& name) {
        return QString::fromUtf8(Execute(QStringLiteral("dpkg-deb"), {"-f", Deb(), name}).out)
            .trimmed();
    }
    static QString Unpacked(const QString& relative) {
        return TreeFor(Source::Package).top + "/" + relative;
    }
};

TEST_F(Package, IsTheFileTheInstallCommandNames) {
    const QString arch =
        QString::fromUtf8(Execute(QStringLiteral("dpkg"), {"--print-architecture"}).out).trimmed();
    ASSERT_FALSE(arch.isEmpty());
    const struct {
        const char* field;
        QString expected;
    } cases[] = {
        {"Package", QStringLiteral("velquor")},
        {"Version", QStringLiteral(VELQUOR_VERSION)},
        {"Architecture", arch},
        {"Section", QStringLiteral("science")},
        {"Priority", QStringLiteral("optional")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Field(QString::fromLatin1(c.field)), c.expected) << c.field;
    // apt installs the file by the name dpkg gives it: package_version_architecture.deb.
    EXPECT_EQ(QFileInfo(Deb()).fileName(),
              QStringLiteral("velquor_" VELQUOR_VERSION "_") + arch + QStringLiteral(".deb"));
    EXPECT_EQ(QFileInfo(Deb()).absolutePath(), BuiltPackage().folder);
}

// The packages named by Depends, without versions or architectures.
std::set<QString> DependedOn(const QString& depends) {
    std::set<QString> names;
    for (const QString& item :
         depends.split(QRegularExpression(QStringLiteral("[,|]")), Qt::SkipEmptyParts))
        names.insert(item.trimmed().section(QRegularExpression(QStringLiteral("[ (:]")), 0, 0));
    return names;
}

// The shared libraries a program names itself (its NEEDED entries).
std::vector<QString> Needed(const QString& program) {
    std::vector<QString> sonames;
    static const QRegularExpression needed(QStringLiteral("^\\s*NEEDED\\s+(\\S+)\\s*$"),
                                           QRegularExpression::MultilineOption);
    auto it = needed.globalMatch(
        QString::fromUtf8(Execute(QStringLiteral("objdump"), {"-p", program}).out));
    while (it.hasNext()) sonames.push_back(it.next().captured(1));
    return sonames;
}

// The installed packages that hold each library, by name (one dpkg search for all).
std::map<QString, std::set<QString>> Owners(const std::set<QString>& sonames) {
    QStringList patterns;
    for (const QString& soname : sonames) patterns << "*/" + soname;
    std::map<QString, std::set<QString>> owners;
    const QString out =
        QString::fromUtf8(Execute(QStringLiteral("dpkg"), QStringList{"-S"} + patterns).out);
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("diversion "))) continue;
        const QString path = line.section(QStringLiteral(": "), 1);
        const QString soname = path.section(QLatin1Char('/'), -1);
        for (const QString& owner :
             line.section(QStringLiteral(": "), 0, 0).split(QStringLiteral(", ")))
            owners[soname].insert(owner.section(QLatin1Char(':'), 0, 0));
    }
    return owners;
}

// Every library either program links comes with a package that Depends names, so apt
// brings it in: the scan CPack runs through dpkg-shlibdeps, and the reason the package
// build needs `file`.
TEST_F(Package, DependsOnEveryLibraryTheProgramsLink) {
    const std::set<QString> depends = DependedOn(Field(QStringLiteral("Depends")));
    const struct {
        const char* program;
        std::vector<const char*> links;  // soname prefixes that must be among its libraries
        std::vector<const char*> never;
    } cases[] = {
        {"usr/bin/velquor",
         {"libQt6Core.so", "libQt6Gui.so", "libQt6Widgets.so", "libQt6Charts.so", "libjpeg.so",
          "libpng16.so", "libtiff.so", "libpoppler-cpp.so"},
         {}},
        // The batch tool runs without a display, and without Qt installed.
        {"usr/bin/velquor-cli",
         {"libjpeg.so", "libpng16.so", "libtiff.so", "libpoppler-cpp.so"},
         {"libQt"}},
    };
    std::set<QString> linked;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        const std::vector<QString> sonames = Needed(Unpacked(QString::fromLatin1(c.program)));
        auto any = [&](const char* prefix) {
            return std::any_of(sonames.begin(), sonames.end(), [&](const QString& s) {
                return s.startsWith(QLatin1String(prefix));
            });
        };
        for (const char* lib : c.links) EXPECT_TRUE(any(lib)) << lib;
        for (const char* lib : c.never) EXPECT_FALSE(any(lib)) << lib;
        linked.insert(sonames.begin(), sonames.end());
    }
    const std::map<QString, std::set<QString>> owners = Owners(linked);
    for (const QString& soname : linked) {
        const auto found = owners.find(soname);
        const std::set<QString> none;
        const std::set<QString>& packages = found == owners.end() ? none : found->second;
        EXPECT_TRUE(std::any_of(packages.begin(), packages.end(),
                                [&](const QString& p) { return depends.count(p) > 0; }))
            << soname.toStdString() << " comes with "
            << (packages.empty()
                    ? std::string("no installed package")
                    : QStringList(packages.begin(), packages.end()).join(", ").toStdString())
            << "; Depends: " << Field(QStringLiteral("Depends")).toStdString();
    }
    // Loaded at run time, so no library scan finds them.
    for (const char* name : {"fonts-ipafont-gothic", "qt6-translations-l10n"})
        EXPECT_TRUE(depends.count(QString::fromLatin1(name))) << name;
}

// dpkg-deb -c lines: "-rwxr-xr-x root/root 1234 2024-01-01 00:00 ./usr/bin/velquor".
TEST_F(Package, FilesBelongToRootWithTheUsualModes) {
    const QString listing =
        QString::fromUtf8(Execute(QStringLiteral("dpkg-deb"), {"-c", Deb()}).out);
    int files = 0;
    for (const QString& line : listing.split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        ASSERT_GE(f.size(), 6) << line.toStdString();
        const QString& path = f.back();
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(f[1], QStringLiteral("root/root"));
        const QString mode = path.endsWith('/') ? QStringLiteral("drwxr-xr-x")
                             : path.startsWith(QLatin1String("./usr/bin/"))
                                 ? QStringLiteral("-rwxr-xr-x")
                                 : QStringLiteral("-rw-r--r--");
        EXPECT_EQ(f[0], mode);
        files += !path.endsWith('/');
    }
    EXPECT_GT(files, 0);
}

// dpkg checks an installed package's files against md5sums (dpkg --verify, debsums).
TEST_F(Package, SumsMatchEveryFile) {
    std::map<QString, QString> listed;
    const QString sums =
        QString::fromUtf8(Execute(QStringLiteral("dpkg-deb"), {"-I", Deb(), "md5sums"}).out);
    for (const QString& line : sums.split('\n', Qt::SkipEmptyParts))
        listed[line.section(QStringLiteral("  "), 1)] = line.section(QStringLiteral("  "), 0, 0);
    std::map<QString, QString> actual;
    const QString top = TreeFor(Source::Package).top;
    QDirIterator it(top, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        actual[QDir(top).relativeFilePath(path)] = QString::fromLatin1(
            QCryptographicHash::hash(ReadAll(path), QCryptographicHash::Md5).toHex());
    }
    EXPECT_FALSE(actual.empty());
    EXPECT_EQ(listed, actual);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    vq::ui::InitialiseApplication(app);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new DropTrees);
    return RUN_ALL_TESTS();
}
