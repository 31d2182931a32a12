// velquor-cli --auto, --auto-level and --auto-report on charts drawn here: what is written,
// the options that win over what was read, templates carried onto another size, and the
// exit status 3 that hands a chart to a person with nothing written but the report.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QImage>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ChartMaker.h"
#include "common/Numbers.h"
#include "document/Project.h"

namespace vq {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::ChartPlan;

// Outcome of one run of the command-line tool: its exit status, or -1 when the process did not
// exit normally (for example when a signal killed it), and everything it wrote to standard error.
struct CliRun {
    int code = -1;
    std::string err;
};

// Each test gets a scratch directory under the system temporary directory, named with the process
// id. Parallel runs of the test binary therefore keep their files apart, and TearDown removes the
// directory with all its contents after every test.
class AutoCli : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("velquor-auto-cli-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // Draws the planned chart, saves it under the scratch directory in the format Qt picks from
    // the file's extension, and returns the path. A failed save marks the test as failed but still
    // returns the path, so later steps run and report their own failures.
    std::string Save(const ChartPlan& plan, const std::string& name) {
        const std::string path = Path(name);
        EXPECT_TRUE(
            test::ToQImage(test::MakeChart(plan).picture).save(QString::fromStdString(path)));
        return path;
    }

    // Arguments are our own file names and options: quoted, they pass the shell as they are.
    CliRun Cli(const std::vector<std::string>& args) {
        // The program path comes from the VELQUOR_CLI macro and is quoted like every argument.
        std::string command = std::string("'") + VELQUOR_CLI + "'";
        for (const std::string& a : args) command += " '" + a + "'";
        // Standard output is discarded. Standard error goes to one shared file, which each run
        // overwrites, and is read back into err.
        command += " >/dev/null 2>'" + Path("stderr.txt") + "'";
        CliRun r;
        const int status = std::system(command.c_str());
        // std::system returns a wait status, and the W macros unpack the exit code from it. A run
        // that did not exit normally gives -1, which matches none of the codes the tests expect.
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(Path("stderr.txt"));
        r.err.assign(std::istreambuf_iterator<char>(in), {});
        return r;
    }

    fs::path dir_;
};

// The baseline chart for every test: X from 0 to 100 in steps of 20, Y from 0 to 50 in steps of
// 10, ticks drawn outward. Each test's variants start from this plan.
ChartPlan Plain() {
    ChartPlan s;
    s.ticks = test::TickSide::Out;
    s.x.from = 0, s.x.to = 100, s.x.step = 20;
    s.y.from = 0, s.y.to = 50, s.y.step = 10;
    s.curves[0].colour = 0xC00000;  // blue
    return s;
}

// Calibration ends are stored as text, so they are turned into numbers before tolerance checks.
double Number(const std::string& text) { return StrToFloat(text); }

TEST_F(AutoCli, SetsUpScansAndReportsWhatItFound) {
    const std::string chart = Save(Plain(), "chart.png");
    const CliRun r = Cli({chart, "--auto", "--auto-report", Path("report.json"), "--csv",
                          Path("out.csv"), "--save-project", Path("out.vqp")});
    ASSERT_EQ(r.code, 0) << r.err;
    const json report = json::parse(std::ifstream(Path("report.json")));
    EXPECT_EQ(report["complete"], true);
    EXPECT_EQ(report["x"]["kind"], "linear");
    EXPECT_EQ(report["y"]["kind"], "linear");
    EXPECT_EQ(report["x"]["confident"], true);
    EXPECT_FALSE(report["x"]["labels"].empty());
    for (const json& l : report["x"]["labels"]) {
        EXPECT_TRUE(l.contains("pixel") && l.contains("text") && l.contains("value") &&
                    l.contains("kept"));
    }
    EXPECT_FALSE(report["colours"].empty());
    const Project p = ReadProject(Path("out.vqp"));
    // Both tolerances are the same share of the axis span: 0.5 of 100 and 0.25 of 50, that is 0.5%
    // each.
    EXPECT_NEAR(Number(p.document.calibration.left), 0, 0.5);
    EXPECT_NEAR(Number(p.document.calibration.right), 100, 0.5);
    EXPECT_NEAR(Number(p.document.calibration.bottom), 0, 0.25);
    EXPECT_NEAR(Number(p.document.calibration.top), 50, 0.25);
    // The drawn colour 0xC00000 has a zero low byte, and the found colour must keep that byte
    // zero. On failure the colour is printed in hex.
    EXPECT_EQ(p.document.curve().settings.colour & 0xFF, 0u)
        << std::hex << p.document.curve().settings.colour;
    EXPECT_GT(p.document.curve().points.size(), 100u);
    EXPECT_TRUE(fs::file_size(Path("out.csv")) > 100);
}

TEST_F(AutoCli, OptionsGivenWinOverWhatWasRead) {
    const std::string chart = Save(Plain(), "chart.png");
    const CliRun r = Cli(
        {chart, "--auto", "--x", "5,6", "--colour", "123456", "--save-project", Path("out.vqp")});
    ASSERT_EQ(r.code, 0) << r.err;
    const Project p = ReadProject(Path("out.vqp"));
    // Values given on the command line are kept exactly as the text given, while Y, which was not
    // given, is still read from the picture.
    EXPECT_EQ(p.document.calibration.left, "5");
    EXPECT_EQ(p.document.calibration.right, "6");
    EXPECT_NEAR(Number(p.document.calibration.top), 50, 0.25);
    // The option text 123456 is stored as 0x563412, so its byte pairs end up in reverse order.
    EXPECT_EQ(p.document.curve().settings.colour, 0x563412u);
}

// With no labels drawn, the axis ends cannot be read. The run must exit with 3, name the unfilled
// field on standard error, write neither the CSV nor the project, and still write a report marked
// incomplete.
TEST_F(AutoCli, AChartItCannotReadExitsThreeWithOnlyTheReport) {
    ChartPlan s = Plain();
    s.drawLabels = false;
    const std::string chart = Save(s, "unlabelled.png");
    const CliRun r = Cli({chart, "--auto", "--auto-report", Path("report.json"), "--csv",
                          Path("out.csv"), "--save-project", Path("out.vqp")});
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_NE(r.err.find("自動設定できません: X 軸の左端の値"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(Path("out.csv")));
    EXPECT_FALSE(fs::exists(Path("out.vqp")));
    const json report = json::parse(std::ifstream(Path("report.json")));
    EXPECT_EQ(report["complete"], false);
    EXPECT_EQ(report["fields"]["left"]["filled"], false);

    // Given by hand, the fields it could not read no longer stop the run.
    const CliRun given =
        Cli({chart, "--auto", "--x", "0,100", "--y", "0,50", "--csv", Path("out.csv")});
    EXPECT_EQ(given.code, 0) << given.err;
}

// A picture turned by 1.5 degrees: --auto alone refuses with exit 3. --auto-level turns it back
// and records exactly one rotate correction.
TEST_F(AutoCli, LevelsASlantedChartAndKeepsTheStep) {
    ChartPlan s = Plain();
    s.slantDegrees = 1.5;
    const std::string chart = Save(s, "slanted.png");
    const CliRun plain = Cli({chart, "--auto", "--csv", Path("out.csv")});
    EXPECT_EQ(plain.code, 3) << plain.err;
    EXPECT_NE(plain.err.find("傾いています"), std::string::npos) << plain.err;
    const CliRun r = Cli({chart, "--auto-level", "--save-project", Path("out.vqp")});
    ASSERT_EQ(r.code, 0) << r.err;
    const Project p = ReadProject(Path("out.vqp"));
    ASSERT_EQ(p.document.corrections.size(), 1u);
    EXPECT_EQ(p.document.corrections[0].kind, CorrectionStep::Kind::Rotate);
    // The angle is stored in radians, so it is converted to degrees here and must be within 0.05
    // of the slant that was drawn.
    EXPECT_NEAR(p.document.corrections[0].angle * 180 / 3.14159265358979, 1.5, 0.05);
}

// A project saved from the default-sized chart is applied as a template to a 1500 by 1000 chart
// with a 20-pixel font. The fit must leave at most 1.5 pixels of residual and keep the template's
// calibration text.
TEST_F(AutoCli, ATemplateIsCarriedOntoAnotherSizeOfTheSameForm) {
    const std::string first = Save(Plain(), "first.png");
    ASSERT_EQ(Cli({first, "--auto", "--save-project", Path("template.vqp")}).code, 0);
    ChartPlan larger = Plain();
    larger.width = 1500;
    larger.height = 1000;
    larger.fontPixels = 20;
    const std::string second = Save(larger, "second.png");
    const CliRun r = Cli({second, "--template", Path("template.vqp"), "--auto", "--auto-report",
                          Path("report.json"), "--save-project", Path("out.vqp")});
    ASSERT_EQ(r.code, 0) << r.err;
    const json report = json::parse(std::ifstream(Path("report.json")));
    ASSERT_TRUE(report.contains("templateResidualPixels"));
    EXPECT_LE(report["templateResidualPixels"].get<double>(), 1.5);
    const Project p = ReadProject(Path("out.vqp"));
    const Project t = ReadProject(Path("template.vqp"));
    EXPECT_EQ(p.document.calibration.left, t.document.calibration.left);
    // The frame's width must grow by the factor 1.25, within 3 pixels.
    EXPECT_NEAR(p.document.region.right - p.document.region.left,
                (t.document.region.right - t.document.region.left) * 1.25, 3);

    // Another form of chart: the template's ticks do not land on this one's.
    ChartPlan other = Plain();
    // A step of 25 instead of 20 moves the X ticks, so the template must be refused with exit 3.
    other.x.step = 25;
    const CliRun refused =
        Cli({Save(other, "other.png"), "--template", Path("template.vqp"), "--auto"});
    EXPECT_EQ(refused.code, 3) << refused.err;
    EXPECT_NE(refused.err.find("雛形"), std::string::npos) << refused.err;
}

TEST_F(AutoCli, UsageErrors) {
    const std::string chart = Save(Plain(), "chart.png");
    // --auto-report without --auto is a usage error (exit 2). So is giving a saved project,
    // created by the middle run, as the picture for --auto.
    EXPECT_EQ(Cli({chart, "--auto-report", Path("r.json")}).code, 2);
    ASSERT_EQ(Cli({chart, "--auto", "--save-project", Path("p.vqp")}).code, 0);
    EXPECT_EQ(Cli({Path("p.vqp"), "--auto"}).code, 2);
}

}  // namespace
}  // namespace vq
