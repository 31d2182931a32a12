// Files the window cannot write: its boxes name the file and the reason.
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

#include "WindowFixture.h"
#include "common/Messages.h"

using WriteFailure = WindowTest;

namespace {

// Message constants are UTF-8 C strings, so they are converted before being compared with box
// text.
QString Utf8(const char* text) { return QString::fromUtf8(text); }

}  // namespace

// The CSV export keeps its own box and headline, the headline of the stage that failed,
// with the file (its extension made .csv) and the reason below it.
TEST_F(WriteFailure, CsvExportBoxNamesTheFileAndTheReason) {
    // A folder named taken.csv makes the export of "taken" meet a directory once its extension
    // becomes .csv.
    ASSERT_TRUE(QDir(Dir->path()).mkdir(QStringLiteral("taken.csv")));
    // Opening a link to /dev/full succeeds but writing to it fails, so this case gets the
    // write-stage headline rather than the open-stage one.
    ASSERT_EQ(
        ::symlink("/dev/full", Dir->filePath(QStringLiteral("full.csv")).toLocal8Bit().constData()),
        0);
    struct Case {
        const char* name;
        QString chosen;
        QString written;
        const char* headline;
        const char* reason;
    };
    // Each case gives the path handed to ExportTo and the path the box should show; for example
    // "no/such/out.txt" is expected back as "no/such/out.csv".
    const std::vector<Case> cases = {
        {"missing folder", Dir->filePath(QStringLiteral("no/such/out.txt")),
         Dir->filePath(QStringLiteral("no/such/out.csv")), vq::msg::kCsvOpenFailed,
         vq::msg::kWriteReasonNoFolder},
        {"under /proc", QStringLiteral("/proc/velquor-export"),
         QStringLiteral("/proc/velquor-export.csv"), vq::msg::kCsvOpenFailed,
         vq::msg::kWriteReasonNoPermission},
        {"a folder of that name", Dir->filePath(QStringLiteral("taken")),
         Dir->filePath(QStringLiteral("taken.csv")), vq::msg::kCsvOpenFailed,
         vq::msg::kWriteReasonIsFolder},
        {"a link to a full device", Dir->filePath(QStringLiteral("full.csv")),
         Dir->filePath(QStringLiteral("full.csv")), vq::msg::kCsvWriteFailed,
         vq::msg::kWriteReasonDiskFull},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Cleared on each pass so the count of one box covers only the current case.
        Boxes.clear();
        EXPECT_FALSE(F->ExportTo(k.chosen));
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0].title, Utf8(vq::msg::kCsvErrorTitle));
        // Headline on the first line, then "written path: reason" on the second.
        EXPECT_EQ(Boxes[0].text, Utf8(k.headline) + QStringLiteral("\n") + k.written +
                                     QStringLiteral(": ") + Utf8(k.reason));
        EXPECT_EQ(Boxes[0].icon, vq::ui::BoxIcon::Error);
    }
    // The failed write through the link must leave full.csv as a link, not replace it with a file.
    EXPECT_TRUE(QFileInfo(Dir->filePath(QStringLiteral("full.csv"))).isSymLink());
}

// A device named through a link is written where it stands, the link left as it is.
TEST_F(WriteFailure, CsvExportThroughALinkToADevice) {
    const QString link = Dir->filePath(QStringLiteral("discard.csv"));
    ASSERT_EQ(::symlink("/dev/null", link.toLocal8Bit().constData()), 0);
    // Writing to /dev/null through the link succeeds, so no box is expected.
    EXPECT_TRUE(F->ExportTo(link));
    EXPECT_TRUE(Boxes.empty());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    const QStringList names =
        QDir(Dir->path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    EXPECT_TRUE(names.contains(QStringLiteral("discard.csv")));
    // No leftover entry containing ".tmp-" may remain; on failure every entry name is printed.
    EXPECT_TRUE(names.filter(QStringLiteral(".tmp-")).isEmpty()) << names.join(u' ').toStdString();
}

TEST_F(WriteFailure, PictureSaveGoesToTheErrorBoxWithTheReason) {
    OpenPattern(5, 3);
    Boxes.clear();
    const QString path = Dir->filePath(QStringLiteral("missing/out.png"));
    // The save runs inside Guarded, and its failure is still expected to come out as exactly one
    // box.
    F->Guarded([&] { F->SaveImageTo(path); });
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].title, Utf8(vq::msg::kAppTitle));
    // Unlike the CSV box, this one is a single line: path, a fixed Japanese phrase, the reason and
    // a closing period.
    EXPECT_EQ(Boxes[0].text, path + QStringLiteral(" に書き込めません: ") +
                                 Utf8(vq::msg::kWriteReasonNoFolder) + QStringLiteral("."));
    EXPECT_EQ(Boxes[0].icon, vq::ui::BoxIcon::Error);
}
