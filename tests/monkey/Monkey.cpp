// velquor-monkey: drives the real main window with a seeded random sequence of what a
// user can do, and checks the window's invariants after every action.
//
//   velquor-monkey --seed S --events N [--pictures DIR]
//
// The same seed and count replay the same run. A broken invariant, a crash or a
// sanitizer report prints the seed, the step and the last actions, and the exit status
// is 1.
#include <malloc.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/Startup.h"
#include "app/Unit1.h"
#include "common/Numbers.h"
#include "dialogs/Unit2.h"
#include "dialogs/Unit3.h"
#include "dialogs/Unit4.h"
#include "dialogs/Unit5.h"
#include "document/PictureFile.h"
#include "imaging/Draw.h"
#include "platform/QtHooks.h"
#include "tests/AllocatedBytes.h"

// Present when the sanitizers are linked in: called before a report ends the process.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

// ---------------------------------------------------------------- the record of a run

long long gSeed = 0;
// Counts actions from zero and doubles as the loop counter of run(), so every Note and every
// failure record carries the number of the action being done when it was written.
long long gStep = 0;
std::deque<std::string> gRecent;  // the last actions, oldest first
// Caps gRecent, so a failure report shows at most the 50 newest entries, hooks' nested notes
// included.
constexpr std::size_t kRecentKept = 50;

// Prefixes the current step and appends; once the deque passes 50 entries the oldest is dropped,
// so notes written by hooks during one action share that action's step number.
void Note(std::string what) {
    gRecent.push_back(std::to_string(gStep) + ": " + std::move(what));
    if (gRecent.size() > kRecentKept) gRecent.pop_front();
}

// The replay count is gStep + 1 because steps count from zero: a failure at step 41 needs --events
// 42 to run through that step again. The explicit fflush matters because the callers end the
// process right after.
void PrintRecord(const char* why) {
    std::fprintf(stderr, "velquor-monkey: %s at step %lld (seed %lld)\n", why, gStep, gSeed);
    std::fprintf(stderr, "replay: velquor-monkey --seed %lld --events %lld\n", gSeed, gStep + 1);
    std::fprintf(stderr, "last actions:\n");
    for (const std::string& s : gRecent) std::fprintf(stderr, "  %s\n", s.c_str());
    std::fflush(stderr);
}

// _Exit ends the process at once with status 1, without destructors or atexit handlers, so neither
// the window nor the temporary folder is torn down after a broken invariant.
[[noreturn]] void Fail(const std::string& what) {
    PrintRecord(("invariant broken: " + what).c_str());
    std::_Exit(1);
}

// Only prints the record; ending the process is left to the sanitizer runtime that calls it.
void OnSanitizerDeath() { PrintRecord("sanitizer report"); }

// Prints the record, restores the default action and raises the same signal again, so the process
// still ends by that signal rather than returning into the code that failed; SIGFPE falls under
// the generic label.
void OnSignal(int sig) {
    PrintRecord(sig == SIGSEGV ? "crash (SIGSEGV)" : sig == SIGABRT ? "abort" : "fatal signal");
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// ---------------------------------------------------------------- random choices

std::mt19937_64 gRng;

// Builds a fresh distribution over gRng on every call; since each random choice in the run goes
// through gRng, one seed replays the same run as long as the same draws happen in the same order.
int Uniform(int lo, int hi) {  // lo..hi inclusive
    return std::uniform_int_distribution<int>(lo, hi)(gRng);
}
// True for `percent` of the 100 values 0..99: Chance(10) is true when the draw is 0..9, Chance(0)
// never, Chance(100) always.
bool Chance(int percent) { return Uniform(0, 99) < percent; }
template <class T>
const T& PickOf(const std::vector<T>& v) {
    // Picks an index uniformly from 0..size-1, so the vector must not be empty; every caller
    // checks that first or passes a list that always has entries.
    return v[static_cast<std::size_t>(Uniform(0, static_cast<int>(v.size()) - 1))];
}

// Gives UTF-8 bytes for the notes, so non-ASCII titles and paths print as written.
std::string Utf8(const QString& s) { return s.toStdString(); }

// ---------------------------------------------------------------- pictures and paths

struct Files {
    // Every generated picture, the settings file and every relative save path live in this folder.
    QTemporaryDir dir;
    // Order matters: the first three entries are the generated charts chart.bmp, chart-blue.png
    // and small.bmp, which the openFile hook picks by index 0..2.
    std::vector<QString> pictures;  // good ones and ones that must be refused
    // Paths the save-dialog hook hands back, including ones that cannot be written and an empty
    // one.
    std::vector<QString> savePaths;

    // Joins a name onto the temporary folder; used for both pictures and save paths.
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    // Writes the bytes as a binary file and lists it among the pictures to open.
    void writeText(const char* name, const std::string& bytes) {
        std::ofstream(path(name).toStdString(), std::ios::binary) << bytes;
        pictures.push_back(path(name));
    }

    // A chart with a curve the scan can find, specks and a frame.
    static vq::Image Chart(int w, int h, std::uint32_t curve) {
        // The picture holds three bytes per pixel, stored blue, green, red, as the put lambda
        // writes them.
        vq::Image img(w, h);
        // Fills only the 3 * w bytes of each row with 235, a light grey that the dark-colour
        // picker never takes (3 * 235 is above its 480 limit).
        for (int y = 0; y < h; ++y) std::fill_n(img.row(y), 3 * static_cast<std::size_t>(w), 235);
        // Clips every write to the picture, so the degenerate sizes built below (1x1, 300x1,
        // 1x200) draw only what fits.
        auto put = [&](int x, int y, std::uint32_t c) {
            if (x < 0 || y < 0 || x >= w || y >= h) return;
            std::uint8_t* p = img.row(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(vq::ColourBlue(c));
            p[1] = static_cast<std::uint8_t>(vq::ColourGreen(c));
            p[2] = static_cast<std::uint8_t>(vq::ColourRed(c));
        };
        // The frame: rows 10 and h - 12, columns 10 and w - 11; for a 1x1 picture these loops
        // never run, since w - 10 < 10.
        for (int x = 10; x < w - 10; ++x) put(x, h - 12, 0), put(x, 10, 0);
        for (int y = 10; y < h - 11; ++y) put(10, y, 0), put(w - 11, y, 0);
        // The curve runs from x = 12 to w - 13 at y = h/2 + h/3.5 * sin(9t) * exp(-t), with t = x
        // / w. For 320x240 at x = 32: t = 0.1, 68.57 * 0.783 * 0.905 ≈ 48.6, so y = 120 + 48.6,
        // truncated to 168. Each point is drawn two pixels tall.
        for (int x = 12; x < w - 12; ++x) {
            const double t = static_cast<double>(x) / w;
            const int y = static_cast<int>(h / 2 + h / 3.5 * std::sin(9 * t) * std::exp(-t));
            for (int d = 0; d < 2; ++d) put(x, y + d, curve);
        }
        // Twenty-five specks in the curve colour at (37k mod w, 53k mod h); for 320x240, k = 1
        // gives (37, 53) and k = 0 gives the corner (0, 0).
        for (int k = 0; k < 25; ++k) put((k * 37) % w, (k * 53) % h, curve);
        return img;
    }

    // Assembles the pictures in a fixed order: generated charts first, then files that must be
    // refused, a missing path and a folder, the test data that exists, an optional outside folder,
    // and finally project files; after that it builds the save paths.
    explicit Files(const QString& extraFolder) {
        const std::string d = dir.path().toStdString();
        vq::WriteBmp24(Chart(320, 240, vq::kRed), d + "/chart.bmp");
        vq::WritePng(Chart(500, 300, 0x00AA0000u), d + "/chart-blue.png");
        vq::WriteBmp24(Chart(64, 48, vq::kBlack), d + "/small.bmp");
        // Pictures one pixel, one line and one column in size, where the frame and the curve
        // mostly fall outside and only the clipped specks remain.
        vq::WriteBmp24(Chart(1, 1, vq::kRed), d + "/one-pixel.bmp");
        vq::WriteBmp24(Chart(300, 1, vq::kRed), d + "/one-line.bmp");
        vq::WriteBmp24(Chart(1, 200, vq::kRed), d + "/one-column.bmp");
        // Pushed in this order so that indexes 0..2 of pictures are the three charts that the
        // openFile hook prefers.
        for (const char* n : {"chart.bmp", "chart-blue.png", "small.bmp", "one-pixel.bmp",
                              "one-line.bmp", "one-column.bmp"})
            pictures.push_back(path(n));
        // Three files that exist but are not readable pictures: text under a .bmp name, an empty
        // .png and a ten-byte .jpg.
        writeText("not-a-picture.bmp", "this is not a picture\n");
        writeText("empty.png", "");
        writeText("cut.jpg", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10));
        // A path that is never written, then the folder itself, both offered as pictures to open.
        pictures.push_back(path("missing.bmp"));
        pictures.push_back(dir.path());
        // Each test data file is added only if it exists under the source tree, so a tree without
        // it simply gives a run with fewer pictures.
        const QString source = QStringLiteral(VELQUOR_SOURCE);
        for (const char* n : {"tests/data/pdf/chart.pdf", "tests/data/pdf/two_pages.pdf",
                              "tests/data/pdf/damaged.pdf", "tests/data/pdf/locked.pdf",
                              "tests/data/tiff/rgb8_lzw.tif", "tests/data/tiff/bw1_g4.tif",
                              "tests/data/tiff/orientation_6.tif", "tests/data/tiff/pages_2.tif",
                              "tests/data/tiff/cut_strips_past_end.tif"})
            if (QFileInfo::exists(source + QLatin1Char('/') + QString::fromUtf8(n)))
                pictures.push_back(source + QLatin1Char('/') + QString::fromUtf8(n));
        // Pictures from elsewhere: the small ones, so the long operations stay short.
        QStringList folders;
        // The list holds at most the one folder given on the command line, so the loop below runs
        // zero or one time.
        if (!extraFolder.isEmpty()) folders << extraFolder;
        for (const QString& folder : folders) {
            QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
            std::vector<QString> found;
            while (it.hasNext()) {
                const QString f = it.next();
                // Keeps files of at most 409,600 bytes and skips .md files, walking the subfolders
                // too.
                if (QFileInfo(f).size() <= 400 * 1024 && !f.endsWith(QLatin1String(".md")))
                    found.push_back(f);
            }
            // Sorting makes the order, and so which file a seeded index lands on, independent of
            // the order the file system lists entries in.
            std::sort(found.begin(), found.end());
            pictures.insert(pictures.end(), found.begin(), found.end());
        }
        // Projects saved by the project commands, opened again by the open ones.
        pictures.push_back(path("out.vqp"));
        // Neither file is written here; until a save creates it, opening one is another
        // missing-file case.
        pictures.push_back(path("out.csv.vqp"));
        // Several extensions, a non-ASCII name with a space, a folder that does not exist and an
        // absolute path under /proc; names starting with '/' are taken as they are, the others go
        // into the temporary folder.
        for (const char* n :
             {"out.csv", "out", "out.bmp", "out.png", "out.jdx", "out.tif", "out.vqp",
              "サンプル 結果.csv", "no-folder/out.csv", "/proc/self/out.csv"})
            savePaths.push_back(n[0] == '/' ? QString::fromUtf8(n) : path(n));
        // The folder itself as a save target, a 300-character file name, longer than common file
        // systems allow for one name, and an empty path that stands for a cancelled dialog.
        savePaths.push_back(dir.path());
        savePaths.push_back(path(std::string(300, 'n').c_str()));
        savePaths.push_back(QString());  // cancelled
    }
};

// ---------------------------------------------------------------- the monkey

class Monkey {
public:
    // Keeps a reference, so the Files object must outlive the monkey, as it does in main.
    Monkey(Files& files) : files_(files) {}

    // The settings path is set before the windows exist, so the window created next uses a file
    // inside the temporary folder. The hooks go in before any action can open a dialog. The
    // baseline memory is read last, so the fresh window's own share is part of baseUse_.
    void start() {
        TForm1::SettingsPathOverride() = files_.path("velquor-monkey.INI");
        installHooks();
        newWindows();
        baseUse_ = MemoryInUse();
    }

    // Each step acts, lets the posted events run, then checks the invariants, so a check always
    // sees the state left after one whole action. The two counters count steps that end with a
    // picture or with points.
    void run(long long events) {
        for (gStep = 0; gStep < events; ++gStep) {
            act();
            settle();
            check();
            withPicture += !F()->CorrectionImage.empty();
            withPoints += F()->PointCount() > 0;
            // A close request that was not refused hides the window; it is destroyed and replaced,
            // so the run continues in a fresh one.
            if (!Form1->isVisible()) {
                Note("the window closed; a new one");
                ++closed;
                newWindows();
            }
        }
    }

    void finish() {
        // Closes without the questions, so a run leaves no settings file behind.
        vq::ui::DestroyWindows();
    }

private:
    Files& files_;
    // Memory in use right after the first window was shown; check() adds the pictures' share on
    // top of it.
    long long baseUse_ = 0;
    // Whether the previous sampled reading was over its bound: one reading over is reported, two
    // in a row fail the run.
    bool overAtLastLook_ = false;
    // Above zero while a queued action from duringLongOperation runs, so a second one firing
    // inside it returns without acting.
    int nested_ = 0;  // actions running inside a long operation's event pump

public:
    // What the run reached, printed at its end so a run that never gets far shows.
    long long withPicture = 0, withPoints = 0, insideBusy = 0, closed = 0;
    // Starts at 0 and is only raised by std::max, so it never reports less than zero.
    long long peakBeyondPictures = 0;  // memory in use beyond the pictures' share, at most
    // Beyond the pictures: Qt's own, the fonts, the plot, the table. Settled readings stay
    // under 80 MiB; a few readings in a hundred thousand actions peak higher and are gone
    // by the next look (see check()).
    static constexpr long long kMemoryAllowance = 384LL << 20;

private:

    // Always reads the global Form1, which newWindows replaces, so no pointer to the window is
    // kept across a step that may change it.
    TForm1* F() const { return Form1; }

    // Destroys the old window first, if there is one; the single processEvents after show lets the
    // window's first posted events run before the first action.
    void newWindows() {
        if (Form1) vq::ui::DestroyWindows();
        vq::ui::CreateWindows();
        F()->show();
        QApplication::processEvents();
    }

    // Replaces every dialog the program would show with a random answer drawn from gRng, so no
    // real file or colour dialog blocks the run and replays make the same choices.
    void installHooks() {
        vq::ui::resetHooks();
        auto& h = vq::ui::hooks();
        // Message boxes need no answer; only the first 60 characters of the text are noted.
        h.messageBox = [](QWidget*, const QString&, const QString& text, vq::ui::BoxIcon) {
            Note("  box: " + Utf8(text.left(60)));
        };
        // Returns -1 or an index into answers, each equally likely: with two answers, one call in
        // three gives -1.
        h.ask = [](QWidget*, const QString&, const QString& text, const QStringList& answers) {
            const int a = Uniform(-1, static_cast<int>(answers.size()) - 1);
            Note("  asked: " + Utf8(text.left(40)) + " -> " + std::to_string(a));
            return a;
        };
        // 8% of calls cancel. Of the rest, half pick one of the three generated charts and half
        // pick any entry, charts included, so about 46% of calls give a chart by the first route
        // alone.
        h.openFile = [this](QWidget*, const QString&, const QString&, const QString&) {
            // Half the time one of the charts made here, whose curves the scans find.
            const QString p = Chance(8)    ? QString()
                              : Chance(50) ? files_.pictures[static_cast<std::size_t>(Uniform(0, 2))]
                                           : PickOf(files_.pictures);
            Note("  open dialog -> " + Utf8(p));
            return p;
        };
        // Any save path with equal weight, including the empty, folder and unwritable ones.
        h.saveFile = [this](QWidget*, const QString&, const QString&, const QString&) {
            const QString p = PickOf(files_.savePaths);
            Note("  save dialog -> " + Utf8(p));
            return p;
        };
        // Declines 15% of the time. Otherwise the page runs from 1 to the page count, and
        // max(pageCount, 1) still yields page 1 when the count is 0 or less. dpi is set only when
        // a resolution is asked for; otherwise the caller's value is noted unchanged.
        h.choosePage = [](QWidget*, int pageCount, bool resolution, int& page, int& dpi) {
            if (Chance(15)) return false;
            page = Uniform(1, std::max(pageCount, 1));
            if (resolution) dpi = PickOf(std::vector<int>{vq::kMinPdfDpi, 72, 150});
            Note("  page " + std::to_string(page) + " dpi " + std::to_string(dpi));
            return true;
        };
        // Declines 30% of the time; otherwise any colour from the full 0..255 range for each
        // channel.
        h.chooseColour = [](QWidget*, QColor& c) {
            if (Chance(30)) return false;
            c = QColor(Uniform(0, 255), Uniform(0, 255), Uniform(0, 255));
            return true;
        };
    }

    // Lets posted work run, and answers a modal dialog (the About box, the JCAMP-DX
    // choices) as a user would: with one of its buttons or by closing it.
    void settle() {
        // Events posted while the first pass runs are handled in the next ones; the closer timer
        // armed by act() fires in these passes unless a dialog's own loop already ran it.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }

    // A zero-time single shot runs at the next event processing; when the action opens a modal
    // dialog, that is inside the dialog's own loop, so the lambda finds it open. Each try answers
    // the dialog on top and processes events; the lambda returns as soon as no modal widget is
    // left, and 50 tries bound a chain of dialogs that open others.
    void armModalCloser() {
        QTimer::singleShot(0, [] {
            for (int tries = 0; tries < 50; ++tries) {
                QWidget* modal = QApplication::activeModalWidget();
                if (!modal) return;
                const auto buttons = modal->findChildren<QAbstractButton*>();
                std::vector<QAbstractButton*> usable;
                for (QAbstractButton* b : buttons)
                    if (b->isVisible() && b->isEnabled()) usable.push_back(b);
                // 70% of the time a random visible, enabled button is clicked; otherwise a dialog
                // is rejected and any other modal widget is closed.
                if (!usable.empty() && Chance(70)) {
                    QAbstractButton* b = PickOf(usable);
                    Note("  modal " + Utf8(modal->windowTitle()) + ": " + Utf8(b->text()));
                    b->click();
                } else if (auto* d = qobject_cast<QDialog*>(modal)) {
                    Note("  modal " + Utf8(modal->windowTitle()) + ": closed");
                    d->reject();
                } else {
                    modal->close();
                }
                // Lets the click or close take effect before the next try looks for a modal
                // widget.
                QApplication::processEvents();
            }
        });
    }

    // ---- what can be acted on now

    std::vector<QWidget*> windows() const {
        // Visible top-level widgets only; popup menus are top-level too and are left out, so
        // actions are reached through triggerAction rather than by clicking inside menus.
        std::vector<QWidget*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !qobject_cast<QMenu*>(w)) out.push_back(w);
        return out;
    }

    template <class W>
    std::vector<W*> usable() const {
        // findChildren searches the whole tree of each window, so nested widgets count too; hidden
        // or disabled ones are never offered.
        std::vector<W*> out;
        for (QWidget* top : windows())
            for (W* w : top->findChildren<W*>())
                if (w->isVisible() && w->isEnabled()) out.push_back(w);
        return out;
    }

    std::vector<QAction*> actions() const {
        // Only the main window's actions; separators and submenu entries are skipped, as
        // triggering them does nothing a user could.
        std::vector<QAction*> out;
        for (QAction* a : F()->findChildren<QAction*>())
            if (a->isEnabled() && !a->isSeparator() && !a->menu() && a->isVisible() && mayPick(a))
                out.push_back(a);
        return out;
    }

    // 終了 and its tool button are offered one time in ten: see closeRequest.
    bool mayPick(const QObject* o) const {
        // The || short-circuits, so Chance draws from gRng only for the two close controls; other
        // objects pass without consuming a number, which keeps the draw sequence tied to the
        // widgets present.
        return (o != F()->End && o != F()->ToolButton4) || Chance(10);
    }

    // ---- the actions

    void act() {
        // The closer is armed before acting, so a dialog the action opens is answered from inside
        // its own event loop.
        armModalCloser();
        // Weights out of 200: a session mostly works on one picture; opening another or
        // closing the window starts much of it over.
        const int r = Uniform(0, 199);
        if (r < 32) return triggerAction();
        if (r < 58) return clickButton();
        if (r < 76) return typeInEdit();
        if (r < 84) return moveSlider();
        if (r < 100) return mouseInView();
        if (r < 106) return wheel();
        if (r < 126) return pressKeys();
        if (r < 132) return switchTab();
        if (r < 144) return tableWork();
        if (r < 147) return dropFile();
        if (r < 150) return clipboard();
        if (r < 157) return open();
        if (r < 185) return scanWithRegion();
        if (r < 196) return duringLongOperation();
        if (r < 198) return resize();
        // r = 198 or 199, and then three in four go to a scan, so a direct close request comes
        // about once in 400 actions.
        if (Uniform(0, 3) > 0) return scanWithRegion();
        return closeRequest();
    }

    void triggerAction() {
        // Does nothing when no action is enabled, for example while every command is switched off.
        const auto list = actions();
        if (list.empty()) return;
        QAction* a = PickOf(list);
        Note("action " + Utf8(a->text()));
        a->trigger();
    }

    void clickButton() {
        auto list = usable<QAbstractButton>();
        // Drops the two close controls unless their one-in-ten draw allows them.
        std::erase_if(list, [this](const QAbstractButton* b) { return !mayPick(b); });
        if (list.empty()) return;
        QAbstractButton* b = PickOf(list);
        Note("click " + Utf8(b->objectName()) + " '" + Utf8(b->text()) + "'");
        // QTest presses and releases at the button's centre, so the click goes through the
        // button's own mouse handling as a user's would.
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // Twelve cases, with two of them (10 and 11) falling to the default, so a plain number 0..6000
    // comes one time in six. The others cover empty text, a comma decimal, letters, 200–3000
    // nines, a negative integer, a number near the top of the double range, "nan", zero,
    // full-width digits and a small signed decimal.
    std::string RandomText() {
        switch (Uniform(0, 11)) {
            case 0: return "";
            case 1: return "1,5";
            case 2: return "abc";
            case 3: return std::string(Uniform(200, 3000), '9');
            case 4: return "-" + std::to_string(Uniform(0, 100000));
            case 5: return "1e308";
            case 6: return "nan";
            case 7: return "0";
            case 8: return "４２";
            case 9: return std::to_string(Uniform(-5, 5)) + "." + std::to_string(Uniform(0, 99));
            default: return std::to_string(Uniform(0, 6000));
        }
    }

    void typeInEdit() {
        std::vector<QLineEdit*> list;
        for (QLineEdit* e : usable<QLineEdit>())
            if (!e->isReadOnly()) list.push_back(e);
        // Read-only boxes are excluded, as a user cannot type into them.
        if (list.empty()) return;
        QLineEdit* e = PickOf(list);
        const std::string text = RandomText();
        Note("type in " + Utf8(e->objectName()) + " '" + text.substr(0, 20) +
             (text.size() > 20 ? "...'" : "'"));
        e->setFocus();
        // Selects the old contents, so the new text replaces it instead of being appended.
        e->selectAll();
        // Qt's test keyboard knows only ASCII keys; other text arrives as an input method
        // would hand it over.
        const bool ascii = std::all_of(text.begin(), text.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 128; });
        // Text over 40 bytes or with any byte of 128 or more is inserted in one call: 3000 nines
        // or the full-width digits take this route, while "1,5" is typed key by key.
        if (text.size() > 40 || !ascii)
            e->insert(QString::fromStdString(text));
        else
            QTest::keyClicks(e, QString::fromStdString(text));
        // Then Return, Tab, Up, or nothing, each one time in four.
        switch (Uniform(0, 3)) {
            case 0: QTest::keyClick(e, Qt::Key_Return); break;
            case 1: QTest::keyClick(e, Qt::Key_Tab); break;
            case 2: QTest::keyClick(e, Qt::Key_Up); break;
            default: break;
        }
    }

    void moveSlider() {
        const auto list = usable<QSlider>();
        if (list.empty()) return;
        QSlider* s = PickOf(list);
        // Draws up to five past each end of the range; QSlider's setValue clamps an out-of-range
        // value to that range.
        const int v = Uniform(s->minimum() - 5, s->maximum() + 5);
        Note("slider " + Utf8(s->objectName()) + " -> " + std::to_string(v));
        // The other half sends one navigation key instead.
        if (Chance(50))
            s->setValue(v);
        else
            QTest::keyClick(s, PickOf(std::vector<Qt::Key>{Qt::Key_Left, Qt::Key_Right,
                                                           Qt::Key_PageUp, Qt::Key_Home, Qt::Key_End}));
    }

    Qt::KeyboardModifiers RandomModifiers() {
        // Shift 20% and Ctrl 10%, drawn independently, so both come together 2% of the time.
        Qt::KeyboardModifiers m;
        if (Chance(20)) m |= Qt::ShiftModifier;
        if (Chance(10)) m |= Qt::ControlModifier;
        return m;
    }

    QPoint ViewPoint() {
        // Up to 40 pixels outside each edge of the main view, so drags start and end off the
        // picture too; the size always comes from the main view, even for the overview.
        QWidget* v = F()->MainImage;
        return QPoint(Uniform(-40, v->width() + 40), Uniform(-40, v->height() + 40));
    }

    void mouseInView() {
        // 85% the main view, 15% the overview.
        QWidget* v = Chance(85) ? static_cast<QWidget*>(F()->MainImage)
                                : static_cast<QWidget*>(F()->OverviewImage);
        const Qt::KeyboardModifiers mods = RandomModifiers();
        QPoint p = ViewPoint();
        Note("drag in " + Utf8(v->objectName()) + " from " + std::to_string(p.x()) + "," +
             std::to_string(p.y()) + (mods & Qt::ShiftModifier ? " shift" : ""));
        QTest::mousePress(v, Qt::LeftButton, mods, p);
        // Zero to four moves, each to a new random point with the left button held, so the widget
        // sees a drag.
        const int moves = Uniform(0, 4);
        for (int i = 0; i < moves; ++i) {
            p = ViewPoint();
            QMouseEvent move(QEvent::MouseMove, QPointF(p), v->mapToGlobal(QPointF(p)), Qt::NoButton,
                             Qt::LeftButton, mods);
            QApplication::sendEvent(v, &move);
        }
        // 8% of drags end with no release, leaving a press open for the next action to run into.
        if (Chance(92)) QTest::mouseRelease(v, Qt::LeftButton, mods, ViewPoint());
    }

    void wheel() {
        // Targets the main view, both scroll bars and the table, aimed at the widget's centre.
        QWidget* targets[] = {F()->MainImage, F()->ScrollBar1, F()->ScrollBar2, F()->StringGrid1};
        QWidget* w = targets[Uniform(0, 3)];
        const QPoint p(w->width() / 2, w->height() / 2);
        // ±120 is one wheel notch in Qt's units and ±360 three notches; 30% carry Ctrl.
        const int delta = PickOf(std::vector<int>{-360, -120, 120, 360});
        const Qt::KeyboardModifiers mods = Chance(30) ? Qt::ControlModifier : Qt::NoModifier;
        Note("wheel " + std::to_string(delta) + " on " + Utf8(w->objectName()));
        QWheelEvent e(QPointF(p), w->mapToGlobal(QPointF(p)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    }

    void pressKeys() {
        struct Key {
            Qt::Key key;
            Qt::KeyboardModifiers mods;
            const char* name;
        };
        // Built once on the first call, since it is static.
        static const std::vector<Key> keys = {
            {Qt::Key_Z, Qt::ControlModifier, "Ctrl+Z"},
            {Qt::Key_Y, Qt::ControlModifier, "Ctrl+Y"},
            {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+Z"},
            {Qt::Key_Delete, Qt::NoModifier, "Del"},
            {Qt::Key_C, Qt::ControlModifier, "Ctrl+C"},
            {Qt::Key_A, Qt::ControlModifier, "Ctrl+A"},
            {Qt::Key_O, Qt::ControlModifier, "Ctrl+O"},
            {Qt::Key_S, Qt::ControlModifier, "Ctrl+S"},
            {Qt::Key_V, Qt::ControlModifier, "Ctrl+V"},
            {Qt::Key_F5, Qt::NoModifier, "F5"},
            {Qt::Key_F6, Qt::NoModifier, "F6"},
            {Qt::Key_F7, Qt::NoModifier, "F7"},
            {Qt::Key_F8, Qt::NoModifier, "F8"},
            {Qt::Key_Escape, Qt::NoModifier, "Esc"},
            {Qt::Key_Plus, Qt::ControlModifier, "Ctrl++"},
            {Qt::Key_Minus, Qt::ControlModifier, "Ctrl+-"},
            {Qt::Key_Up, Qt::NoModifier, "Up"},
            {Qt::Key_Down, Qt::ShiftModifier, "Shift+Down"},
            {Qt::Key_Tab, Qt::NoModifier, "Tab"},
            {Qt::Key_Return, Qt::NoModifier, "Return"},
        };
        const Key& k = PickOf(keys);
        // 60% to the focused widget when there is one, otherwise to the main window; Chance is
        // drawn first, so the draw happens whether or not any widget has focus.
        QWidget* to = Chance(60) && QApplication::focusWidget() ? QApplication::focusWidget()
                                                                : static_cast<QWidget*>(F());
        Note(std::string("key ") + k.name + " to " + Utf8(to->objectName()));
        QTest::keyClick(to, k.key, k.mods);
    }

    void switchTab() {
        QTabWidget* t = F()->PageControl1;
        // Any tab with equal weight, the current one included.
        const int i = Uniform(0, t->count() - 1);
        Note("tab " + std::to_string(i));
        t->setCurrentIndex(i);
    }

    void tableWork() {
        auto* g = F()->StringGrid1;
        const int rows = g->rowCount();
        // Needs at least two rows, so that a row below the first exists.
        if (rows <= 1) return;
        // Rows a and b may be equal or in either order.
        const int a = Uniform(0, rows - 1), b = Uniform(0, rows - 1);
        Note("table rows " + std::to_string(a) + ".." + std::to_string(b));
        g->setFocus();
        g->clearSelection();
        // 80% select row a; half of those also add row b to the selection; the remaining 20% act
        // with nothing selected.
        if (Chance(80)) {
            g->selectRow(a);
            if (Chance(50)) {
                const QModelIndex to = g->model()->index(b, 0);
                g->selectionModel()->select(to, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
        }
        // Delete, C or Down, each with Ctrl half the time, so Ctrl+C copies the selection and
        // plain C is just a letter.
        QTest::keyClick(g, PickOf(std::vector<Qt::Key>{Qt::Key_Delete, Qt::Key_C, Qt::Key_Down}),
                        Chance(50) ? Qt::ControlModifier : Qt::NoModifier);
    }

    void dropFile() {
        // Zero to two local files, so empty drops happen too, and 10% add a remote URL on a
        // reserved domain name.
        auto* mime = new QMimeData;
        QList<QUrl> urls;
        const int n = Uniform(0, 2);
        for (int i = 0; i < n; ++i) urls << QUrl::fromLocalFile(PickOf(files_.pictures));
        if (Chance(10)) urls << QUrl(QStringLiteral("https://example.invalid/a.png"));
        mime->setUrls(urls);
        Note("drop " + std::to_string(urls.size()) + " file(s)");
        const QPoint p(F()->width() / 2, F()->height() / 2);
        QDragEnterEvent enter(p, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(F(), &enter);
        // The drop follows only when the enter event was accepted, as in a real drag.
        if (enter.isAccepted()) {
            QDropEvent drop(QPointF(p), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(F(), &drop);
        }
        // The events are on the stack and end with this function, so the mime data is deleted once
        // both are sent.
        delete mime;
    }

    void clipboard() {
        // Only fills the clipboard; a later paste through Ctrl+V or the Paste action is what reads
        // it.
        QClipboard* c = QGuiApplication::clipboard();
        switch (Uniform(0, 2)) {
            case 0: {
                // A picture of 1..120 by 1..90 pixels in one colour.
                QImage img(Uniform(1, 120), Uniform(1, 90), QImage::Format_RGB32);
                img.fill(QColor(Uniform(0, 255), 200, 100));
                c->setImage(img);
                Note("clipboard: picture");
                break;
            }
            case 1:
                c->setText(QStringLiteral("text"));
                Note("clipboard: text");
                break;
            default:
                c->clear();
                Note("clipboard: empty");
                break;
        }
    }

    void open() {
        Note("open");
        // Runs through Guarded; which file opens, if any, is decided by the openFile hook.
        F()->Guarded([this] { F()->OpenClick(); });
    }

    // The common path of a session: a region over the picture and a scan, with the axis
    // values sometimes changed first.
    void scanWithRegion() {
        // Does nothing without a picture, while a long operation runs, or outside region mode; the
        // step then only settles and checks.
        if (F()->CorrectionImage.empty() || F()->Busy() || F()->Mode() != TForm1::ModeRegion) return;
        QWidget* v = F()->MainImage;
        // a lies in the top-left quarter and b in the bottom-right one, so the drag always runs
        // down and right. For an 800x600 view, a is within 0..400 by 0..300 and b within 400..800
        // by 300..600.
        const QPoint a(Uniform(0, v->width() / 2), Uniform(0, v->height() / 2));
        const QPoint b(Uniform(v->width() / 2, v->width()), Uniform(v->height() / 2, v->height()));
        const Qt::KeyboardModifiers mods = Chance(25) ? Qt::ShiftModifier : Qt::NoModifier;
        Note("region " + std::to_string(a.x()) + "," + std::to_string(a.y()) + " " +
             std::to_string(b.x()) + "," + std::to_string(b.y()) +
             (mods & Qt::ShiftModifier ? " shift" : "") + " and scan");
        // Press at a, one move to b with the left button held, release at b: one region drag.
        QTest::mousePress(v, Qt::LeftButton, mods, a);
        QMouseEvent move(QEvent::MouseMove, QPointF(b), v->mapToGlobal(QPointF(b)), Qt::NoButton,
                         Qt::LeftButton, mods);
        QApplication::sendEvent(v, &move);
        QTest::mouseRelease(v, Qt::LeftButton, mods, b);
        // Typed nonsense stays in the boxes until a user mends it; most scans here start
        // from values that read, so the run gets past the scan to the points.
        if (Chance(70)) {
            TForm1* f = F();
            f->Edit1->setText(QStringLiteral("4000"));
            f->Edit2->setText(QStringLiteral("400"));
            f->Edit3->setText(QStringLiteral("0"));
            f->Edit4->setText(QStringLiteral("100"));
            f->Edit5->setText(QStringLiteral("2000"));
            // Random values within 10..600 and 60..150 for the two labelled boxes.
            f->LabeledEdit1->setText(QString::number(Uniform(10, 600)));
            f->LabeledEdit2->setText(QString::number(Uniform(60, 150)));
            f->CheckBoxXLog->setChecked(false);
            f->CheckBoxYLog->setChecked(Chance(10));
            f->RadioGroup4->setItemIndex(Uniform(0, 1));
        }
        // Half the time CheckBox1 is set, and then it is checked 40% of the time.
        if (Chance(50)) F()->CheckBox1->setChecked(Chance(40));
        // The generated pictures draw their curve in red; the others' curves take the
        // colour of some dark pixel in the region, as a user would pick it.
        if (Chance(40))
            F()->SetGraphColor(255, 0, 0);
        else if (Chance(80))
            pickDarkColour(a, b);
        // F5 goes to the main window, which starts the scan.
        QTest::keyClick(F(), Qt::Key_F5);
    }

    // Maps both drag corners into picture coordinates and clamps the far corner to the last pixel;
    // when the box comes out empty, the colour is left unchanged.
    void pickDarkColour(QPoint a, QPoint b) {
        TForm1* f = F();
        const vq::Image& pic = f->CorrectionImage;
        int x0, y0, x1, y1;
        f->ViewToImage(a.x(), a.y(), x0, y0);
        f->ViewToImage(b.x(), b.y(), x1, y1);
        x1 = std::min(x1, pic.width() - 1);
        y1 = std::min(y1, pic.height() - 1);
        if (x1 < x0 || y1 < y0) return;
        // Samples up to 400 random pixels in the box; the first whose three bytes sum below 480
        // (an average under 160) becomes the colour. The row holds blue, green, red, so a pixel
        // stored as (30, 40, 50) gives SetGraphColor(50, 40, 30). If no sample is dark, the colour
        // stays as it was.
        for (int tries = 0; tries < 400; ++tries) {
            const int x = Uniform(x0, x1), y = Uniform(y0, y1);
            const std::uint8_t* p = pic.row(y) + 3 * x;
            if (p[0] + p[1] + p[2] < 3 * 160) {
                f->SetGraphColor(p[2], p[1], p[0]);
                return;
            }
        }
    }

    // Commands fired from inside a long operation's event pump: queued now, they run at
    // its first pump, while the window is busy.
    void duringLongOperation() {
        // Queues one to four zero-time single shots. They fire at the first event processing:
        // inside the long operation's pump if it runs one, otherwise during settle, when Busy() is
        // false.
        const int n = Uniform(1, 4);
        for (int i = 0; i < n; ++i) {
            QTimer::singleShot(0, [this] {
                // nested_ lets only one queued action run at a time; a shot that fires inside
                // another's action returns without acting.
                if (nested_ > 0) return;
                ++nested_;
                armModalCloser();
                Note(std::string("  inside (busy=") + (F()->Busy() ? "1" : "0") + "):");
                insideBusy += F()->Busy();
                // Shares of 40: menu actions 16, buttons 8, keys 8, mouse 7, close request 1.
                const int r = Uniform(0, 39);
                if (r < 16)
                    triggerAction();
                else if (r < 24)
                    clickButton();
                else if (r < 32)
                    pressKeys();
                else if (r < 39)
                    mouseInView();
                else
                    closeRequest();
                // Checks the busy rules only while a main window exists, and while still inside
                // the operation, where Busy() may be true.
                if (Form1) checkBusyCommands();
                --nested_;
            });
        }
        // Scan by F5, or one of four button handlers run through Guarded, each one time in five.
        const int which = Uniform(0, 4);
        Note("long operation " + std::to_string(which));
        switch (which) {
            case 0: QTest::keyClick(F(), Qt::Key_F5); break;
            case 1: F()->Guarded([this] { F()->BitBtn3Click(); }); break;
            case 2: F()->Guarded([this] { F()->BitBtn2Click(); }); break;
            case 3: F()->Guarded([this] { F()->BitBtn4Click(); }); break;
            default: F()->Guarded([this] { F()->BitBtn5Click(); }); break;
        }
    }

    void resize() {
        // Sizes from 300x200 up to 1400x1000.
        const int w = Uniform(300, 1400), h = Uniform(200, 1000);
        Note("resize " + std::to_string(w) + "x" + std::to_string(h));
        F()->resize(w, h);
    }

    // Closing starts the run over with a new window, so the ways to close (this, 終了 and
    // its tool button) are kept rare enough for runs to reach deep into one window.
    void closeRequest() {
        Note("close request");
        // Whether the window really closes depends on the answer the ask hook gives; run() sees a
        // hidden window and replaces it.
        F()->close();
    }

    // ---- invariants

    // The mappings holding the most resident memory, for a reading over its bound.
    static void PrintLargestMappings() {
        // smaps lists each mapping as a header line that starts with a hex address range
        // "start-end perms ..." followed by field lines; each Rss line is paired with the header
        // read last.
        std::ifstream smaps("/proc/self/smaps");
        std::vector<std::pair<long long, std::string>> maps;
        std::string line, name;
        while (std::getline(smaps, line)) {
            // rfind at position 0 tests for the prefix; stoll skips the spaces after "Rss:" and
            // stops at " kB", so the value is in KiB.
            if (line.rfind("Rss:", 0) == 0) {
                maps.emplace_back(std::stoll(line.substr(4)), name);
            } else if (!line.empty() && line.find(':') != std::string::npos &&
                       line.find('-') < line.find(' ') && std::isxdigit(static_cast<unsigned char>(line[0]))) {
                name = line;
            }
        }
        // Sorts by size, largest first, and prints at most six mappings.
        std::sort(maps.begin(), maps.end(), std::greater<>());
        for (std::size_t i = 0; i < maps.size() && i < 6; ++i)
            std::fprintf(stderr, "  %lld KiB  %s\n", maps[i].first, maps[i].second.c_str());
    }

    // Resident memory, or with the sanitizers the bytes allocated and not yet freed (their
    // shadow memory and the quarantine of freed blocks are not the program's).
    static long long MemoryInUse() {
        // With a sanitizer runtime the counter of allocated bytes is used, as resident memory
        // would include its shadow and quarantine.
        if (__sanitizer_get_current_allocated_bytes) return static_cast<long long>(AllocatedBytes());
        // The C library keeps freed heap pages for reuse; only what is still resident
        // once they are handed back counts.
        malloc_trim(0);
        std::ifstream statm("/proc/self/statm");
        long long pages = 0, resident = 0;
        // The second field of statm is resident pages: 30,000 pages of 4,096 bytes give
        // 122,880,000 bytes, about 117 MiB.
        statm >> pages >> resident;
        return resident * sysconf(_SC_PAGESIZE);
    }

    static long long Bytes(const vq::Image& img) {
        // Uses the stride, so padding at the end of each row counts as held bytes.
        return static_cast<long long>(img.stride()) * img.height();
    }

    void checkBusyCommands() {
        TForm1* f = F();
        // Applies only while a long operation runs; the first enabled command ends the run through
        // Fail.
        if (!f->Busy()) return;
        for (QAction* a : {f->Open, f->Paste, f->SaveImage, f->Undo, f->Redo, f->ClearRegion,
                           f->DeletePoints, f->StartScan, f->Leveling, f->Rotate, f->Median,
                           f->Grayscale, f->Binarization})
            if (a->isEnabled()) Fail("'" + Utf8(a->text()) + "' enabled during a long operation");
        for (QAction* a : f->RecentActions)
            if (a && a->isEnabled()) Fail("a recent file enabled during a long operation");
        for (QWidget* w : std::initializer_list<QWidget*>{f->ToolButton1, f->ToolButton7, f->Button1,
                                                          f->BitBtn1, f->BitBtn2, f->BitBtn3,
                                                          f->BitBtn4, f->BitBtn5, f->BitBtn6,
                                                          f->UndoBtn, f->RedoBtn,
                                                          f->ClearRegionBtn})
            if (w->isEnabled())
                Fail("'" + Utf8(w->objectName()) + "' enabled during a long operation");
    }

    void check() {
        TForm1* f = F();
        // Checked in order: a window exists, no operation is still marked busy and no modal dialog
        // is left, since settle and the closer should have ended both.
        if (!f) Fail("no main window");
        if (f->Busy()) Fail("a long operation still marked running between actions");
        if (QWidget* m = QApplication::activeModalWidget())
            Fail("a modal dialog left open: " + Utf8(m->windowTitle()));

        const vq::Image& pic = f->CorrectionImage;
        if (f->UndoSteps() + f->RedoSteps() > vq::History::MaxSteps())
            Fail("more undo and redo steps than the history holds");
        // Allows the default budget plus two copies of the current picture: a picture with a
        // 3,000-byte stride and 1,000 rows lets the history hold 6,000,000 bytes over the default.
        if (f->FHistory.PictureBytes() > vq::History::kDefaultPictureBytes + 2 * Bytes(pic))
            Fail("the history holds more picture bytes than its limit");
        if (f->Mode() == TForm1::ModePaint &&
            (f->PaintImage.width() != pic.width() || f->PaintImage.height() != pic.height()))
            Fail("the paint layer's size differs from the picture's");
        // Without an open picture, every command here that works on one must be disabled.
        if (!f->PictureOpened()) {
            for (QAction* a : {f->StartScan, f->Leveling, f->Rotate, f->Median, f->Grayscale,
                               f->Binarization, f->SaveImage, f->ZoomIn, f->ZoomOut, f->ZoomFit})
                if (a->isEnabled()) Fail("'" + Utf8(a->text()) + "' enabled without a picture");
        }

        // The region and the split: numbers a drag or a box can give, nothing wild.
        const long long reach = 16LL * (std::max(pic.width(), pic.height()) + 2000);
        for (int c : {f->Doc().region.left, f->Doc().region.top, f->Doc().region.right,
                      f->Doc().region.bottom})
            if (c < -reach || c > reach) Fail("a region corner out of range: " + std::to_string(c));
        if (f->TrackBar1->value() < f->TrackBar1->minimum() ||
            f->TrackBar1->value() > f->TrackBar1->maximum())
            Fail("the split outside its range");

        // The table shows the points, as the CSV writes them.
        if (f->PointCount() < 0 || f->PointCount() > TForm1::MaxPoints)
            Fail("point count out of range");
        if (f->StringGrid1->rowCount() < f->PointCount() + 1) Fail("fewer table rows than points");
        for (int k = 0; k < f->PointCount(); ++k) {
            // Columns 1 and 2 must match X and Y formatted by FormatFixed8_4, text for text.
            if (f->StringGrid1->cells(1, k + 1) !=
                    QString::fromStdString(vq::FormatFixed8_4(f->FoundPoint(k).X)) ||
                f->StringGrid1->cells(2, k + 1) !=
                    QString::fromStdString(vq::FormatFixed8_4(f->FoundPoint(k).Y)))
                Fail("table row " + std::to_string(k + 1) + " differs from its point");
        }
        // Rows after the last point must have an empty column 1; the other columns are not looked
        // at.
        for (int k = f->PointCount(); k + 1 < f->StringGrid1->rowCount(); ++k)
            if (!f->StringGrid1->cells(1, k + 1).isEmpty())
                Fail("table row " + std::to_string(k + 1) + " beyond the points is not empty");

        // Memory: the pictures held, times a small factor, plus an allowance.
        long long pictures = Bytes(pic) + Bytes(f->PaintImage) + Bytes(f->MainImage->picture) +
                             Bytes(f->OverviewImage->picture);
        pictures += HistoryBytes(f);
        // More than that is held by something that should have let it go.
        const long long share = baseUse_ + 8 * pictures;
        // Memory is read only on steps 0, 64, 128 and so on, so two readings over the bound in a
        // row means 64 steps apart.
        if (gStep % 64 == 0) {
            const long long used = MemoryInUse();
            peakBeyondPictures = std::max(peakBeyondPictures, used - share);
            // A passing peak (a long operation's buffers, pages the allocator has not
            // handed back yet) is gone by the next look; what is held stays.
            const bool over = used > share + kMemoryAllowance;
            // The second reading over in a row fails; the first only prints the record and the
            // largest mappings, and the run goes on.
            if (over && overAtLastLook_)
                Fail("memory " + std::to_string(used >> 20) + " MiB beyond " +
                     std::to_string((share + kMemoryAllowance) >> 20) + " MiB");
            if (over && !overAtLastLook_) {
                // Whether the allocator holds it or something mapped outside it.
                PrintRecord(("memory " + std::to_string(used >> 20) + " MiB, over its bound of " +
                             std::to_string((share + kMemoryAllowance) >> 20) +
                             " MiB once (not a fault unless it stays; allocated: " +
                             std::to_string(AllocatedBytes() >> 20) + " MiB)").c_str());
                PrintLargestMappings();
            }
            // Updated at every reading, so a reading under the bound clears the earlier one.
            overAtLastLook_ = over;
        }
    }

    static long long HistoryBytes(TForm1* f) {
        // Read in check() as part of the pictures' share.
        return static_cast<long long>(f->FHistory.PictureBytes());
    }
};

// The offscreen platform's notes about what it cannot do say nothing about the program.
void QuietPlatformNotes(QtMsgType type, const QMessageLogContext&, const QString& text) {
    // Drops debug messages and notes starting with either prefix; every other message, warnings
    // included, is printed as local 8-bit text.
    if (type == QtDebugMsg || text.startsWith(QLatin1String("This plugin does not support")) ||
        text.startsWith(QLatin1String("QStandardPaths")))
        return;
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

void Usage() {
    // Exit status 2 goes with this message, apart from the 1 used for a broken invariant.
    std::fprintf(stderr, "usage: velquor-monkey --seed S --events N [--pictures DIR]\n");
}

}  // namespace

int main(int argc, char** argv) {
    // -1 marks "not given"; an explicit 0 is allowed and runs no actions, only start and finish.
    long long events = -1;
    QString pictures;
    bool seeded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Consumes the next argument; when an option comes last, it prints the usage and exits
        // with 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                Usage();
                std::exit(2);
            }
            return argv[++i];
        };
        // stoll throws on text with no leading number or on overflow, which ends in usage and
        // status 2; it stops at the first non-digit, so "--seed 12abc" is read as seed 12.
        try {
            if (a == "--seed") {
                gSeed = std::stoll(value());
                seeded = true;
            } else if (a == "--events") {
                events = std::stoll(value());
            } else if (a == "--pictures") {
                pictures = QString::fromStdString(value());
            } else {
                Usage();
                return 2;
            }
        } catch (const std::exception&) {
            Usage();
            return 2;
        }
    }
    // A seed and a count are both required; --pictures is optional.
    if (!seeded || events < 0) {
        Usage();
        return 2;
    }
    // A folder that is not there would quietly leave a run with fewer pictures.
    if (!pictures.isEmpty() && !QFileInfo(pictures).isDir()) {
        std::fprintf(stderr, "velquor-monkey: no picture folder %s\n",
                     pictures.toLocal8Bit().constData());
        return 2;
    }
    // Set before the QApplication is built, since Qt chooses its platform plugin from this
    // variable at construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The weak declaration leaves the function's address null when no sanitizer is linked, so the
    // callback is set only with one.
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(OnSanitizerDeath);
    // SIGSEGV, SIGABRT and SIGFPE all go through OnSignal, which prints the record and then
    // re-raises.
    std::signal(SIGSEGV, OnSignal);
    std::signal(SIGABRT, OnSignal);
    std::signal(SIGFPE, OnSignal);

    // Installed before the application exists, so notes from Qt's own start-up are filtered too.
    qInstallMessageHandler(QuietPlatformNotes);
    QApplication app(argc, argv);
    vq::ui::InitialiseApplication(app);
    // Seeded once, before any draw; every random choice from here on follows from the seed.
    gRng.seed(static_cast<std::uint64_t>(gSeed));
    // Builds the pictures and paths after the application exists.
    Files files(pictures);
    Monkey monkey(files);
    monkey.start();
    monkey.run(events);
    monkey.finish();
    // The peak is shifted by 20 to print whole MiB, rounded down.
    std::printf(
        "velquor-monkey: seed %lld, %lld events, no fault (a picture open after %lld, points after "
        "%lld, %lld actions inside a long operation, %lld windows closed, at most %lld MiB in use "
        "beyond the pictures' share)\n",
        gSeed, events, monkey.withPicture, monkey.withPoints, monkey.insideBusy, monkey.closed,
        monkey.peakBeyondPictures >> 20);
    // Reached only when every step passed its checks; a failure leaves through Fail or a signal
    // first.
    return 0;
}
