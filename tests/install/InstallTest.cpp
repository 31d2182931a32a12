// The program as a user gets it: the window's command line, where the settings file and
// help page are found, and a tree installed into a scratch prefix (its files, the
// desktop validators, the manual pages, both programs run from there).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QXmlStreamReader>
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

class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        prefix = dir->filePath(QStringLiteral("prefix"));
        install = Execute(QStringLiteral(VELQUOR_CMAKE),
                          {"--install", VELQUOR_BUILD_DIR, "--prefix", prefix});
    }
    static void TearDownTestSuite() {
        // The tests make the bin folder read-only; the scratch tree goes all the same.
        chmod(QFile::encodeName(prefix + "/bin").constData(), 0755);
        delete dir;
        dir = nullptr;
    }
    void SetUp() override {
        ASSERT_EQ(install.exitCode, 0) << install.err.toStdString() << install.out.toStdString();
    }
    static QString At(const QString& relative) { return prefix + "/" + relative; }
    static QProcessEnvironment Env() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        return env;
    }

    static inline QTemporaryDir* dir = nullptr;
    static inline QString prefix;
    static inline Outcome install;
};

TEST_F(Installed, TreeHoldsEveryFileAndNothingElse) {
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
    std::set<QString> found;
    QDirIterator it(prefix, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) found.insert(QDir(prefix).relativeFilePath(it.next()));
    EXPECT_EQ(found, expected);
    for (const char* exe : {"bin/velquor", "bin/velquor-cli"})
        EXPECT_TRUE(QFileInfo(At(exe)).isExecutable()) << exe;
}

TEST_F(Installed, IconsAreTheirSize) {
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

TEST_F(Installed, DesktopEntryAndMetadataValidate) {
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
        {"appstreamcli", {"validate-tree", "--no-net", "--pedantic", prefix},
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

TEST_F(Installed, ManualPagesRenderCleanlyAndNameEveryOption) {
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

TEST_F(Installed, VersionAgreesEverywhere) {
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

TEST_F(Installed, BatchToolScans) {
    const QString picture = dir->filePath(QStringLiteral("tiny.bmp"));
    WriteFile(picture, TinyBmp());
    const Outcome r = Execute(At("bin/velquor-cli"),
                          {picture, "--scan", "0,0,4,2", "--divisions", "10", "--csv", "-"}, Env());
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("X,Y,\r\n")) << r.out.toStdString();
    EXPECT_GT(r.out.count('\n'), 1) << "no point found on the black row";
}

TEST_F(Installed, WindowRefusesAnUnknownOption) {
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
TEST_F(Installed, WindowKeepsSettingsInTheConfigurationFolder) {
    const QString picture = dir->filePath(QStringLiteral("tiny.bmp"));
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

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    vq::ui::InitialiseApplication(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
