/*
 * Turns the batch tool's argument list into an Options value, or throws UsageError with a message
 * that starts with the option at fault. ParseCommandLine makes one pass to let --help or --version
 * win. It then walks the arguments once: a bare word becomes the input, and an option is looked up
 * in kOptions, which gives its arity, whether it may repeat and whether it needs a scan. The
 * option's value is taken after '=' or from the next argument and handed to a small parser that
 * checks it before it is stored. After the walk, rules that tie options together are checked in a
 * fixed order, and the first to fail is reported. ShortUsage, FullUsage and VersionText return
 * fixed texts.
 */
#include "cli/CliOptions.h"

#include <climits>
#include <set>

#include "digitise/JcampFile.h"
#include "document/PictureFile.h"
#include "common/Messages.h"
#include "common/Numbers.h"

namespace vq::cli {

namespace {

// Every check in this file fails through here; [[noreturn]] lets parsers such as ParsePosition end
// in a Fail call without a return statement.
[[noreturn]] void Fail(const std::string& text) { throw UsageError(text); }

// Cuts at every comma and keeps empty pieces: "" gives one empty piece, "1,,2" gives three and
// "a," gives "a" and "". An empty piece then fails when it is read as a number, not when the
// pieces are counted.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = text.find(',', from);
        parts.push_back(
            text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) return parts;
        from = comma + 1;
    }
}

// Whole numbers follow the window's reading of a whole-number field: optional sign and
// digits within 32 bits, nothing after them.
int WholeNumber(const std::string& option, const std::string& text) {
    const std::optional<int> v = TryStrToInt(text);
    // The option's name comes first so the user sees which option the text came from.
    if (!v) Fail(option + ": " + msg::Format(msg::kNotAnInteger, text));
    return *v;
}

// Reals as the window reads the axis values, so a value typed here gives the same
// double as the same text typed into the window.
double Real(const std::string& option, const std::string& text) {
    const std::optional<double> v = TryStrToFloat(text);
    if (!v) Fail(option + ": " + msg::Format(msg::kNotAFloat, text));
    return *v;
}

// Requires exactly count pieces. For example, --x "1,2,3" against count 2 reports the expected
// shape "L,R", the text and that it has 3 values.
std::vector<std::string> ListOf(const std::string& option, const std::string& text,
                                std::size_t count, const char* shape) {
    std::vector<std::string> parts = SplitList(text);
    if (parts.size() != count)
        Fail(option + ": " + shape + " の形で " + std::to_string(count) +
             " 個の値をコンマで区切って指定します ('" + text + "' は " +
             std::to_string(parts.size()) + " 個です)");
    return parts;
}

// The count is checked in ListOf before any piece is read, so "1,2,3" given for four numbers
// reports the count, not a number error.
std::vector<int> WholeNumbers(const std::string& option, const std::string& text, std::size_t count,
                              const char* shape) {
    std::vector<int> values;
    for (const std::string& part : ListOf(option, text, count, shape))
        values.push_back(WholeNumber(option, part));
    return values;
}

// Both ends are inclusive. The value is returned unchanged, so calls can wrap WholeNumber
// directly.
int InRange(const std::string& option, int value, int lo, int hi) {
    if (value < lo || value > hi)
        Fail(option + ": " + std::to_string(value) + " は " + std::to_string(lo) + ".." +
             std::to_string(hi) + " の範囲外です");
    return value;
}

// "90cw" and "180ccw" name the "90°" and "180°" choices; any other whole number of
// degrees is the free angle. A free angle of 90 or 180 turns the picture exactly as the
// named choice does, so those numbers always take the named choice and nothing is lost.
Step ParseRotate(const std::string& option, const std::string& text) {
    Step s;
    s.kind = Step::Kind::Rotate;
    std::string digits;
    auto endsWith = [&text](const char* tail) {
        const std::string t = tail;
        return text.size() > t.size() && text.compare(text.size() - t.size(), t.size(), t) == 0;
    };
    // "ccw" must be tried before "cw", because "90ccw" also ends in "cw". Tried the other way
    // round, the digits would be "90c" and the text would be refused.
    if (endsWith("ccw")) {
        s.clockwise = false;
        digits = text.substr(0, text.size() - 3);
    } else if (endsWith("cw")) {
        s.clockwise = true;
        digits = text.substr(0, text.size() - 2);
    }
    // digits stays empty when neither suffix matched, or when the text is only "cw" or "ccw"
    // (endsWith needs a longer text), so both cases fail. At most three digits keeps std::stoi far
    // inside int before the range check.
    bool wellFormed = !digits.empty() && digits.size() <= 3;
    for (char c : digits) wellFormed = wellFormed && c >= '0' && c <= '9';
    if (!wellFormed)
        Fail(option + ": '" + text +
             "' は回転の指定ではありません (90cw, 90ccw, 180cw, 180ccw、または 0..180 の整数に "
             "cw か ccw を付けます)");
    // std::stoi cannot fail here, since digits holds one to three decimal digits. "200cw" passes
    // the shape check but is refused by the 0..180 range.
    const int degrees = InRange(option, std::stoi(digits), 0, 180);
    // For example, "90ccw" gives choice 0 with clockwise false, and "0cw" gives choice 2 with
    // degrees 0.
    if (degrees == 90) {
        s.choice = 0;
    } else if (degrees == 180) {
        s.choice = 1;
    } else {
        s.choice = 2;
        s.degrees = degrees;
    }
    return s;
}

std::uint32_t ParseColour(const std::string& option, const std::string& text) {
    std::string hex = text;
    // A single leading '#' is optional; "#FF8000" and "ff8000" are read alike.
    if (!hex.empty() && hex[0] == '#') hex.erase(0, 1);
    auto digit = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // The size is tested first. A wrong size keeps wellFormed false even though the loop still
    // looks at every character.
    bool wellFormed = hex.size() == 6;
    for (char c : hex) wellFormed = wellFormed && digit(c) >= 0;
    if (!wellFormed)
        Fail(option + ": '" + text + "' は RRGGBB の形の16進数 (赤、緑、青の順) ではありません");
    // Each component is two hex digits, high digit first. For example, "FF8000" gives red 255,
    // green 128 and blue 0.
    auto component = [&](std::size_t at) { return digit(hex[at]) * 16 + digit(hex[at + 1]); };
    return MakeColour(component(0), component(2), component(4));
}

RecognitionPosition ParsePosition(const std::string& option, const std::string& text) {
    // Only the exact lowercase words are accepted; "Top" is refused.
    if (text == "top") return RecognitionPosition::Top;
    if (text == "middle") return RecognitionPosition::Middle;
    if (text == "bottom") return RecognitionPosition::Bottom;
    Fail(option + ": '" + text + "' は top, middle, bottom のどれでもありません");
}

int ParseMethod(const std::string& option, const std::string& text) {
    // Returns the number the settings keep for the extraction method, not an enum, so it can be
    // compared with a value read from a settings file.
    if (text == "first") return 0;
    if (text == "trace") return 1;
    Fail(option + ": '" + text + "' は first, trace のどちらでもありません");
}

enum class Arity { Flag, Value };

// One row of kOptions. A step option is never entered in the duplicate set, so it may repeat. A
// scanOnly option is recorded so that, without a scan, the error can name the first one given.
struct OptionName {
    const char* name;
    Arity arity;
    bool step;      // may be given any number of times, applied in order
    bool scanOnly;  // means nothing without --scan
};

// FindOption searches only this table. A name missing here is reported as unknown even if
// ParseCommandLine has a branch for it, so a new option needs both a row and a branch. "-h" has no
// row: it works only in the first pass.
const OptionName kOptions[] = {
    {"--rotate", Arity::Value, true, false},
    {"--level", Arity::Value, true, false},
    {"--median", Arity::Flag, true, false},
    {"--grey", Arity::Flag, true, false},
    {"--binarise", Arity::Value, true, false},
    {"--scan", Arity::Value, false, false},
    {"--divisions", Arity::Value, false, true},
    {"--tolerance", Arity::Value, false, true},
    {"--position", Arity::Value, false, true},
    {"--colour", Arity::Value, false, true},
    {"--x", Arity::Value, false, true},
    {"--y", Arity::Value, false, true},
    {"--ir", Arity::Value, false, true},
    {"--settings", Arity::Value, false, true},
    {"--method", Arity::Value, false, true},
    {"--csv", Arity::Value, false, true},
    {"--save-image", Arity::Value, false, false},
    {"--overlay", Arity::Value, false, true},
    {"--grid", Arity::Flag, false, true},
    {"--xlog", Arity::Flag, false, true},
    {"--ylog", Arity::Flag, false, true},
    {"--jcamp", Arity::Value, false, true},
    {"--jcamp-step", Arity::Value, false, true},
    {"--xunits", Arity::Value, false, true},
    {"--yunits", Arity::Value, false, true},
    {"--page", Arity::Value, false, false},
    {"--dpi", Arity::Value, false, false},
    {"--help", Arity::Flag, false, false},
    {"--version", Arity::Flag, false, false},
    {"--template", Arity::Value, false, false},
    {"--save-project", Arity::Value, false, false},
    {"--auto", Arity::Flag, false, false},
    {"--auto-level", Arity::Flag, false, false},
    {"--auto-report", Arity::Value, false, false},
};

// A JCAMP-DX unit, spelled exactly as the file writes it.
std::string ParseUnits(const std::string& option, const std::string& text,
                       const std::vector<const char*>& names) {
    // The match is exact and case-sensitive. The accepted spellings are collected so the message
    // can list them, and the wording changes when there are only two choices.
    std::string list;
    for (const char* n : names) {
        if (text == n) return text;
        list += (list.empty() ? "" : ", ") + std::string(n);
    }
    Fail(option + ": '" + text + "' は " + list + (names.size() == 2 ? " のどちらでもありません" : " のどれでもありません"));
}

// Linear search over kOptions. The name has already had any "=value" removed, and nullptr means
// the option is unknown.
const OptionName* FindOption(const std::string& name) {
    for (const OptionName& o : kOptions)
        if (name == o.name) return &o;
    return nullptr;
}

// Rejects only an empty name; "-" for standard output is accepted here and refused by callers that
// cannot write to it.
void RequireFileName(const std::string& option, const std::string& value) {
    if (value.empty()) Fail(option + ": ファイル名が空です");
}

// A picture to write: a file (not standard output) whose extension chooses the format, so
// the file always opens again as written.
void RequirePictureName(const std::string& option, const std::string& value) {
    RequireFileName(option, value);
    if (value == "-") Fail(option + ": 画像は標準出力には書き出せません");
    // The format comes from PictureKindOf on the name, so "out.jpg" or a name with no extension is
    // refused.
    const PictureKind kind = PictureKindOf(value);
    if (kind != PictureKind::Bmp && kind != PictureKind::Png)
        Fail(option + ": 書き出せるのは BMP (.bmp) と PNG (.png) だけです ('" + value + "')");
}

}  // namespace

Options ParseCommandLine(const std::vector<std::string>& args) {
    Options o;
    // --help and --version win over everything else on the line, even over mistakes
    // elsewhere; the first of them decides.
    for (const std::string& a : args) {
        // The first pass stops at "--", so a file named "--help" given after "--" is opened as the
        // input, not taken as a request for help.
        if (a == "--") break;
        if (a == "--help" || a == "-h") {
            o.help = true;
            return o;
        }
        if (a == "--version") {
            o.version = true;
            return o;
        }
    }

    // seen holds each option that may not repeat, and firstScanOnly the first scan-only option in
    // command-line order, for the message at the end.
    std::set<std::string> seen;
    std::string firstScanOnly;
    bool inputGiven = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Only the first "--" ends the options; a later "--" is read as an input name.
        if (!optionsEnded && a == "--") {
            optionsEnded = true;
            continue;
        }
        // A lone "-" is a name, not an option.
        if (optionsEnded || a.size() < 2 || a[0] != '-') {
            if (inputGiven) Fail("入力画像は1つだけ指定します (余分な引数 '" + a + "')");
            if (a.empty()) Fail("入力画像の名前が空です");
            o.input = a;
            inputGiven = true;
            continue;
        }

        std::string name = a;
        std::optional<std::string> inlineValue;
        const std::size_t eq = a.find('=');
        // '=' is split off only for "--" options. "--x=1,2" gives name "--x" and value "1,2", and
        // "--csv=" gives an empty value that RequireFileName then refuses.
        if (a.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            name = a.substr(0, eq);
            inlineValue = a.substr(eq + 1);
        }
        const OptionName* known = FindOption(name);
        if (!known) Fail("不明なオプション " + name);
        // Repeats are caught before the value is read, so "--csv a --csv b" fails at the second
        // --csv whatever b is.
        if (!known->step && !seen.insert(name).second) Fail(name + " が2回以上指定されています");
        if (known->scanOnly && firstScanOnly.empty()) firstScanOnly = name;

        std::string value;
        if (known->arity == Arity::Flag) {
            if (inlineValue) Fail(name + " は値を取りません");
        } else if (inlineValue) {
            value = *inlineValue;
        } else {
            // A following option is taken for a forgotten value rather than read as one;
            // a file whose name starts with "--" can still be given as ./--name.
            if (i + 1 >= args.size() || args[i + 1].compare(0, 2, "--") == 0)
                Fail(name + " の値がありません");
            // The pre-increment consumes the value, so the loop does not read it again as an input
            // or an option.
            value = args[++i];
        }

        if (name == "--rotate") {
            o.steps.push_back(ParseRotate(name, value));
        } else if (name == "--level") {
            const std::vector<int> v = WholeNumbers(name, value, 4, "X1,Y1,X2,Y2");
            // The levelling works with the line's extent as whole numbers; ends so far
            // apart that the extent leaves the 32-bit range are refused here.
            const long long dx = static_cast<long long>(v[2]) - v[0];
            const long long dy = static_cast<long long>(v[3]) - v[1];
            for (long long d : {dx, dy})
                if (d < INT_MIN || d > INT_MAX)
                    Fail(name + ": 直線の両端が離れすぎています ('" + value + "')");
            Step s;
            s.kind = Step::Kind::Level;
            s.x1 = v[0];
            s.y1 = v[1];
            s.x2 = v[2];
            s.y2 = v[3];
            o.steps.push_back(s);
        } else if (name == "--median") {
            // The other fields keep the defaults from Step's member initialisers.
            o.steps.push_back(Step{Step::Kind::Median});
        } else if (name == "--grey") {
            o.steps.push_back(Step{Step::Kind::Grey});
        } else if (name == "--binarise") {
            Step s;
            s.kind = Step::Kind::Binarise;
            // The text is parsed before the range check, so "abc" gets the number message and
            // "300" the range message.
            s.threshold = InRange(name, WholeNumber(name, value), 0, 255);
            o.steps.push_back(s);
        } else if (name == "--template") {
            RequireFileName(name, value);
            if (!IsProjectPath(value))
                Fail(name + ": 雛形はプロジェクトファイル (.vqp) で指定します ('" + value + "')");
            o.templatePath = value;
        } else if (name == "--save-project") {
            RequireFileName(name, value);
            if (value == "-") Fail(name + ": プロジェクトは標準出力には書き出せません");
            if (!IsProjectPath(value))
                Fail(name + ": プロジェクトファイルの名前は .vqp で終わります ('" + value + "')");
            o.saveProject = value;
        } else if (name == "--auto") {
            o.autoSetup = true;
        } else if (name == "--auto-level") {
            // --auto-level also sets autoSetup, so it satisfies the --auto-report rule and the
            // project rule just as --auto does.
            o.autoSetup = true;
            o.autoLevel = true;
        } else if (name == "--auto-report") {
            RequireFileName(name, value);
            o.autoReport = value;
        } else if (name == "--scan") {
            const std::vector<int> v = WholeNumbers(name, value, 4, "L,T,R,B");
            // The corners are kept as given; their order is sorted out later, as in the IR check
            // below, which uses NormaliseRegion.
            o.scan = true;
            o.regionLeft = v[0];
            o.regionTop = v[1];
            o.regionRight = v[2];
            o.regionBottom = v[3];
        } else if (name == "--divisions") {
            // Held within 10..5000 by the scan, as a count typed into the window is.
            o.divisions = WholeNumber(name, value);
        } else if (name == "--tolerance") {
            // No colour lies further than 441.7 from another, so 442 and above accept
            // every pixel; a negative tolerance would accept none and is refused as a slip.
            o.tolerance = InRange(name, WholeNumber(name, value), 0, INT_MAX);
        } else if (name == "--position") {
            o.position = ParsePosition(name, value);
        } else if (name == "--method") {
            o.method = ParseMethod(name, value);
        } else if (name == "--colour") {
            o.colour = ParseColour(name, value);
        } else if (name == "--x") {
            const std::vector<std::string> v = ListOf(name, value, 2, "L,R");
            o.left = Real(name, v[0]);
            o.right = Real(name, v[1]);
        } else if (name == "--y") {
            const std::vector<std::string> v = ListOf(name, value, 2, "B,T");
            o.bottom = Real(name, v[0]);
            o.top = Real(name, v[1]);
        } else if (name == "--ir") {
            IrOption ir;
            // "off" stores an IrOption with on false, so an explicit off stays distinct from an
            // --ir that was never given, which is an empty optional.
            if (value != "off") {
                const std::vector<int> v = WholeNumbers(name, value, 2, "MID,SPLIT");
                ir.on = true;
                ir.middle = v[0];
                ir.split = v[1];
            }
            o.ir = ir;
        } else if (name == "--settings") {
            RequireFileName(name, value);
            o.settings = value;
        } else if (name == "--csv") {
            RequireFileName(name, value);
            o.csv = value;
        } else if (name == "--xlog") {
            o.xlog = true;
        } else if (name == "--ylog") {
            o.ylog = true;
        } else if (name == "--jcamp") {
            RequireFileName(name, value);
            o.jcamp = value;
        } else if (name == "--jcamp-step") {
            const double step = Real(name, value);
            // Written as !(step > 0) so that zero, negative values and a NaN are all refused.
            if (!(step > 0)) Fail(name + ": " + msg::kJcampStepNotPositive + " ('" + value + "')");
            o.jcampStep = step;
        } else if (name == "--xunits") {
            // The accepted spellings are the JCAMP-DX unit constants, passed in the order they
            // appear in the message.
            o.xunits = ParseUnits(name, value, {kJcampPerCm, kJcampArbitrary});
        } else if (name == "--yunits") {
            o.yunits = ParseUnits(name, value, {kJcampTransmittance, kJcampAbsorbance, kJcampArbitrary});
        } else if (name == "--save-image") {
            RequirePictureName(name, value);
            o.saveImage = value;
        } else if (name == "--overlay") {
            RequirePictureName(name, value);
            o.overlay = value;
        } else if (name == "--grid") {
            o.grid = true;
        } else if (name == "--page") {
            // Whether the file has that page is known only once it is opened; a page past
            // its end fails there with the open command's message (exit 1).
            o.page = InRange(name, WholeNumber(name, value), 1, INT_MAX);
        } else if (name == "--dpi") {
            // Checked here for every input, although only a PDF uses it: a script that
            // passes it for a folder of mixed pictures learns of a typing slip at once.
            o.dpi = InRange(name, WholeNumber(name, value), kMinPdfDpi, kMaxPdfDpi);
        }
    }

    // Rules across options follow. They run in this order, and only the first failure is reported.
    if (!inputGiven) Fail("入力画像が指定されていません");
    // A template or a project brings a region of its own, which the scan options adjust.
    const bool project = IsProjectPath(o.input);
    // True when any scan-only option appeared, even if it was only an output such as --csv.
    o.scanOptions = !firstScanOnly.empty();
    if (o.autoReport && !o.autoSetup) Fail("--auto-report は --auto と一緒に使います");
    // A project's picture was set up when it was made.
    if (o.autoSetup && project)
        Fail("--auto はプロジェクトファイルには使えません (画像を指定します)");
    // Without a region from --scan, a template, a project input or --auto, the first scan-only
    // option is named. For example, "in.png --csv out.csv" reports --csv.
    if (!o.scan && o.scanOptions && !o.templatePath && !project && !o.autoSetup)
        Fail(firstScanOnly + " は --scan と一緒に使います");
    if (o.templatePath && project)
        Fail("--template: プロジェクトファイルには雛形を適用できません (画像を指定します)");
    // A project holds its picture already drawn.
    if (project && (o.page || o.dpi))
        Fail(std::string(o.page ? "--page" : "--dpi") + " はプロジェクトファイルには使えません");
    // The grid is drawn only over the overlay picture.
    if (o.grid && !o.overlay) Fail("--grid は --overlay と一緒に使います");
    // Each of these three options only shapes JCAMP-DX output, so each is refused without --jcamp.
    for (const auto& [given, name] : {std::pair{o.xunits.has_value(), "--xunits"},
                                      std::pair{o.yunits.has_value(), "--yunits"},
                                      std::pair{o.jcampStep.has_value(), "--jcamp-step"}})
        if (given && !o.jcamp) Fail(std::string(name) + " は --jcamp と一緒に使います");
    // Only both going to "-" is refused; either one alone may use standard output.
    if (o.jcamp && o.csv && *o.jcamp == "-" && *o.csv == "-")
        Fail("--csv と --jcamp の両方を標準出力 (-) にはできません");
    // The two-piece X axis is always linear.
    if (o.xlog && o.ir && o.ir->on) Fail("--xlog: IRスペクトルモード (--ir) の X 軸は対数にできません");
    // Checked only when --scan gives the region on this line. A region that comes from a template,
    // a project or --auto is not tested against the split here.
    if (o.ir && o.ir->on && o.scan) {
        // The split lies on the region's columns, as the window's track bar does once a
        // region is dragged; a column outside them is taken for a slip, not moved.
        const ScanRegion r =
            NormaliseRegion(o.regionLeft, o.regionTop, o.regionRight, o.regionBottom);
        // The split is compared with the region's column range from NormaliseRegion, so the order
        // in which the corners were typed does not matter.
        if (o.ir->split < r.xmin || o.ir->split > r.xmax)
            Fail("--ir: 分割位置 " + std::to_string(o.ir->split) + " はスキャン範囲の列 " +
                 std::to_string(r.xmin) + ".." + std::to_string(r.xmax) + " の外です");
    }
    return o;
}

// The first three lines match FullUsage, so a change to the synopsis must be made in both.
std::string ShortUsage() {
    return "使い方: velquor-cli INPUT [--page N] [--dpi D] [--template P.vqp] [STEP ...] "
           "[--auto|--auto-level [--auto-report OUT.json]]\n"
           "       [SCAN OPTIONS] [--save-image OUT.bmp|OUT.png] "
           "[--csv OUT.csv|-] [--jcamp OUT.jdx|-]\n"
           "       [--overlay OUT.png [--grid]] [--save-project OUT.vqp]\n"
           "詳しくは velquor-cli --help を見てください。\n";
}

// The defaults and ranges stated here are applied elsewhere, such as the 10..5000 for divisions;
// the text must follow any change to them and to kOptions.
std::string FullUsage() {
    return "使い方: velquor-cli INPUT [--page N] [--dpi D] [--template P.vqp] [STEP ...] "
           "[--auto|--auto-level [--auto-report OUT.json]]\n"
           "       [SCAN OPTIONS] [--save-image OUT.bmp|OUT.png] "
           "[--csv OUT.csv|-] [--jcamp OUT.jdx|-]\n"
           "       [--overlay OUT.png [--grid]] [--save-project OUT.vqp]\n"
           "\n"
           "画像 INPUT (JPEG: .jpg .jpeg、BMP: .bmp、PNG: .png、TIFF: .tif .tiff、PDF: .pdf) を\n"
           "開き、補正 STEP を書いた順に施し、--scan があればグラフをスキャンして数値を CSV で\n"
           "(--jcamp では JCAMP-DX で) 書き出します。INPUT がプロジェクト (.vqp) なら、保存されて\n"
           "いる補正後の画像と点をそのまま使い (スキャンの指定があればその設定でスキャンし直し)、\n"
           "同じ出力を書き出します。\n"
           "\n"
           "入力:\n"
           "  --page N                TIFF と PDF の N ページ目を開く (既定 1、1 から数える)。\n"
           "                          1 ページだけの形式では 1 以外は誤り\n"
           "  --dpi D                 PDF のページを D dpi で画像にする (既定 300、36..1200)。\n"
           "                          PDF 以外の画像では使わない\n"
           "  --template P.vqp        プロジェクト P.vqp を雛形として使う: その補正 (同じ\n"
           "                          パラメータで)、スキャン範囲、軸の値とスキャン設定を INPUT "
           "に\n"
           "                          適用してスキャンする。コマンドラインの指定が優先。INPUT は\n"
           "                          雛形の元の画像と同じ大きさの画像に限る\n"
           "\n"
           "補正 (STEP、何度でも、左から順に):\n"
           "  --rotate 90cw|90ccw|180cw|180ccw  90° か 180° の回転 (cw 右回り、ccw 左回り)\n"
           "  --rotate Ncw|Nccw                 任意角度 N 度 (0..180 の整数) の回転\n"
           "  --level X1,Y1,X2,Y2               (X1,Y1) から (X2,Y2) への直線で水平補正\n"
           "                                    (長さ 0 の直線では何もしない)\n"
           "  --median                          メディアンフィルタ\n"
           "  --grey                            グレースケール化\n"
           "  --binarise T                      閾値 T (0..255) で２値化\n"
           "\n"
           "自動設定 (補正の後に行う):\n"
           "  --auto                  "
           "グラフの枠をスキャン範囲にし、目盛りの数値を読み取って軸の値\n"
           "                          (IRスペクトルモードの中間値と分割位置、対数軸も) を決め、\n"
           "                          グラフの色を選んでスキャンする。コマンドラインのスキャンの\n"
           "                          指定が優先 (--scan の範囲には読み取った軸を当てはめる)。\n"
           "                          --template と一緒なら雛形の設定をこの画像の枠に合わせる\n"
           "  --auto-level            --auto の前に、傾いたグラフを水平に補正する (補正の手順と\n"
           "                          してプロジェクトにも残る)\n"
           "  --auto-report OUT.json  見つけたもの (枠、傾き、軸ごとの種類、目盛りごとの位置・\n"
           "                          読んだ文字・値・採否、端の値、確かさ、色の候補) を JSON "
           "で保存\n"
           "  確かに読み取れない項目があれば、自動設定の報告のほかは何も書き出さず、その項目を\n"
           "  示して終了コード 3 で終わります。\n"
           "\n"
           "スキャン (補正の後に行う。--scan、--auto、--template かプロジェクトの INPUT "
           "と一緒に):\n"
           "  --scan L,T,R,B          スキャン範囲の2つの角 (画像の座標、順序は問わない)\n"
           "  --divisions N           分割数 (既定 500、10..5000 に収める)\n"
           "  --tolerance T           色調誤差 (0 以上の整数、既定 100、442 以上はどの色も一致)\n"
           "  --position top|middle|bottom  認識位置 (既定 middle)\n"
           "  --method first|trace    抽出方法: first は各列で上から最初の線 (既定)、trace は\n"
           "                          曲線追跡 (列から列へ曲線をたどり、ごみ・文字・枠線を除く)\n"
           "  --colour RRGGBB         グラフ色 (16進数、赤・緑・青の順、既定 000000)\n"
           "  --x L,R                 X 軸の左端値と右端値 (既定 0,100)\n"
           "  --y B,T                 Y 軸の下端値と上端値 (既定 0,1)\n"
           "  --ir MID,SPLIT          IRスペクトルモード: 中間値 MID (整数) と分割位置 SPLIT\n"
           "                          (スキャン範囲の列)\n"
           "  --ir off                IRスペクトルモードを使わない\n"
           "  --xlog                  X 軸を対数目盛りにする (左端値と右端値は正の数、\n"
           "                          IRスペクトルモードの X 軸は対数にならない)\n"
           "  --ylog                  Y 軸を対数目盛りにする (下端値と上端値は正の数)\n"
           "  --settings FILE         スキャン設定を設定ファイルの [ScanConfig] から読む\n"
           "                          ([Extraction] の抽出方法、[Axes] の対数軸と [JCAMP-DX] の\n"
           "                          単位も。コマンドラインの指定が優先)\n"
           "\n"
           "出力:\n"
           "  --save-image OUT.bmp    補正後の画像を 24 ビットの BMP で保存\n"
           "  --save-image OUT.png    補正後の画像を 8 ビット RGB の PNG で保存\n"
           "  --overlay OUT.png       補正後の画像に見つかった点を画面の 100% 表示と同じ印で\n"
           "                          描いて保存 (.png は PNG、.bmp は BMP)\n"
           "  --grid                  --overlay の画像に目盛り線 (X 軸と Y 軸のきりのよい値の\n"
           "                          線と値) も描く\n"
           "  --csv OUT.csv           スキャン結果を CSV ファイルに保存 (名前はそのまま使う)\n"
           "  --csv -                 スキャン結果を標準出力へ\n"
           "  --jcamp OUT.jdx         スキャン結果を JCAMP-DX 4.24 形式で保存 (- で標準出力へ)。\n"
           "                          点を等間隔の X に直線補間して書き出す\n"
           "  --jcamp-step S          JCAMP-DX の X の間隔 (正の数、既定は点の間隔の中央値)\n"
           "  --xunits U              JCAMP-DX の X の単位: 1/CM か ARBITRARY UNITS\n"
           "                          (既定は IRスペクトルモードで 1/CM、ほかは ARBITRARY UNITS)\n"
           "  --yunits U              JCAMP-DX の Y の単位: TRANSMITTANCE、ABSORBANCE か\n"
           "                          ARBITRARY UNITS (既定 ARBITRARY UNITS)\n"
           "  --save-project OUT.vqp  元の画像、補正、補正後の画像、スキャン範囲、軸の値と\n"
           "                          スキャン結果をプロジェクトファイルに保存\n"
           "  --csv も --jcamp も --save-project もなければスキャン結果を CSV で標準出力へ\n"
           "  書き出します。\n"
           "\n"
           "  --help                  この説明を表示\n"
           "  --version               版番号を表示\n"
           "\n"
           "終了コード: 0 成功、1 処理の失敗 (画像が開けないなど)、2 コマンドラインの誤り、\n"
           "3 自動設定で確かに読み取れない項目がある (人の確認が必要)\n"
           "警告 (JPEG ファイルが途中で終わっている、点が見つからない) は標準エラーに\n"
           "\"velquor-cli: 警告: \" で始まる行で出します。警告は終了コードを変えません。\n";
}

// VELQUOR_VERSION must be a string-literal macro, because it is joined to the adjacent literals at
// compile time.
std::string VersionText() { return "velquor-cli " VELQUOR_VERSION "\n"; }

}  // namespace vq::cli
