// The found points on the view and the overview, the calibration grid, the plot, and
// selecting, deleting and copying points, through the real window.
#include <QAbstractAxis>
#include <QClipboard>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QValueAxis>
#include <cmath>
#include <set>

#include "WindowFixture.h"
#include "common/Numbers.h"
#include "digitise/CsvFile.h"
#include "digitise/Overlay.h"
#include "imaging/Draw.h"
#include "platform/PlotView.h"

namespace {

class ResultsView : public WindowTest {
protected:
    static constexpr int kPoints = 50;

    // A white chart 600 x 300, with a dark curve three pixels thick unless plain.
    static double Curve(double x) { return 150 + 60 * std::sin(x / 45.0); }
    static void OpenChart(bool withCurve = true) {
        vq::Image img(600, 300);
        img.fill(255, 255, 255);
        if (withCurve)
            for (int x = 0; x < 600; ++x)
                for (int d = -1; d <= 1; ++d) vq::SetPixel(img, x, static_cast<int>(Curve(x)) + d, 0x202020);
        Open(WriteBmp(img, withCurve ? QStringLiteral("curve.bmp") : QStringLiteral("plain.bmp")));
        QApplication::setActiveWindow(F);
    }
    // The region with the split's range following it, as a drag leaves them.
    static void SetRegion(int l, int t, int r, int b) {
        WindowTest::SetRegion(l, t, r, b);
        F->TrackBar1->setRange(std::min(l, r), std::max(l, r));
    }
    static void SetAxes(const char* left, const char* right, const char* bottom, const char* top) {
        F->Edit1->setText(QString::fromLatin1(left));
        F->Edit2->setText(QString::fromLatin1(right));
        F->Edit3->setText(QString::fromLatin1(bottom));
        F->Edit4->setText(QString::fromLatin1(top));
    }
    // One point every ten columns of the region x 50..550, y 50..250 (X 0..100, Y 0..1
    // unless the axes were set otherwise).
    static void Scan() {
        if (F->Doc().region.left == 0) SetRegion(50, 50, 550, 250);
        F->UpDown1->setPosition(kPoints);
        F->UpDown2->setPosition(100);
        F->Shape1->setBrushColor(0x000000);
        F->Guarded([] { F->ToolButton7Click(); });
        ASSERT_TRUE(Boxes.empty()) << Boxes[0].text.toStdString();
        ASSERT_EQ(F->PointCount(), kPoints);
    }
    // Where point k's marker is centred: its picture position mapped as the view maps
    // points, truncated toward zero.
    static QPoint ViewOf(int k) {
        return QPoint(static_cast<int>((F->FoundPoint(k).x - F->FViewLeft) * 10 / F->FZoom),
                      static_cast<int>((F->FoundPoint(k).y - F->FViewTop) * 10 / F->FZoom));
    }
    static std::uint32_t Curve() { return F->Doc().curve().settings.colour; }
    static std::uint32_t Pixel(const vq::Image& img, int x, int y) {
        const uint8_t* p = img.row(y) + 3 * x;
        return vq::MakeColour(p[2], p[1], p[0]);
    }
    // A marker's hollow square round c: its four corners in the marker colour.
    static bool HasMarkerAt(const QPoint& c) {
        const std::uint32_t marker = vq::MarkerColour(Curve());
        for (int dx : {-3, 3})
            for (int dy : {-3, 3})
                if (Pixel(F->MainImage->picture, c.x() + dx, c.y() + dy) != marker) return false;
        return true;
    }
    static int CountColour(const vq::Image& img, std::uint32_t colour) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) n += Pixel(img, x, y) == colour;
        return n;
    }
    static QModelIndex Row(int k) { return F->StringGrid1->model()->index(k, 0); }
    static void Select(std::initializer_list<int> points) {
        QItemSelection s;
        for (int k : points) s.select(Row(k), Row(k));
        F->StringGrid1->selectionModel()->select(s, QItemSelectionModel::ClearAndSelect |
                                                        QItemSelectionModel::Rows);
    }
    static std::set<int> SelectedRows() {
        std::set<int> rows;
        for (const QModelIndex& i : F->StringGrid1->selectionModel()->selectedRows()) rows.insert(i.row());
        return rows;
    }
    static std::set<int> FlaggedPoints() {
        std::set<int> points;
        for (int k = 0; k < F->PointCount(); ++k)
            if (F->FoundPoint(k).selected) points.insert(k);
        return points;
    }
    struct Points {
        std::vector<double> x, y, px, py;
        bool operator==(const Points&) const = default;
    };
    static Points Held() {
        const vq::PointArrays a = vq::ArraysOf(F->Doc().curve());
        return {a.X, a.Y, a.x, a.y};
    }
    static Points Without(const Points& p, const std::set<int>& gone) {
        Points out;
        for (std::size_t k = 0; k < p.x.size(); ++k) {
            if (gone.count(static_cast<int>(k))) continue;
            out.x.push_back(p.x[k]);
            out.y.push_back(p.y[k]);
            out.px.push_back(p.px[k]);
            out.py.push_back(p.py[k]);
        }
        return out;
    }
    // The table shows exactly the points held, and nothing below them.
    static void ExpectTableHolds(const Points& p) {
        const int n = static_cast<int>(p.x.size());
        ASSERT_GE(F->StringGrid1->rowCount(), n + 1);
        for (int k = 0; k < n; ++k) {
            ASSERT_EQ(F->StringGrid1->cells(0, k + 1), QString::number(k + 1));
            ASSERT_EQ(F->StringGrid1->cells(1, k + 1), QString::fromStdString(vq::FormatFixed8_4(p.x[k])));
            ASSERT_EQ(F->StringGrid1->cells(2, k + 1), QString::fromStdString(vq::FormatFixed8_4(p.y[k])));
        }
        for (int row = n + 1; row < F->StringGrid1->rowCount(); ++row)
            ASSERT_TRUE(F->StringGrid1->cells(1, row).isEmpty()) << "row " << row;
    }
    static void ShowDataTab() {
        F->PageControl1->setCurrentIndex(2);
        QApplication::processEvents();
    }
};

TEST_F(ResultsView, MarkersSitOnThePointsInViewAndOverviewAndTheToggleHidesThem) {
    OpenChart();
    SetRegion(50, 50, 550, 250);
    SetAxes("0", "100", "0", "1");
    // At 200 % and scrolled, so the mapping's scale, origin and truncation all count.
    F->FZoom = 5;
    F->UpdateScrollRanges();
    F->ScrollBar1->setValue(33);
    F->RenderView();
    const vq::Image before = F->MainImage->picture;
    Scan();
    const std::uint32_t marker = vq::MarkerColour(Curve());
    ASSERT_NE(marker, Curve());
    const vq::Image& view = F->MainImage->picture;
    int seen = 0;
    for (int k = 0; k < kPoints; ++k) {
        const QPoint c = ViewOf(k);
        if (c.x() < 3 || c.y() < 3 || c.x() + 3 >= view.width() || c.y() + 3 >= view.height()) continue;
        ++seen;
        EXPECT_TRUE(HasMarkerAt(c)) << "point " << k;
    }
    EXPECT_GT(seen, 20);
    // The overview has the points' line.
    EXPECT_GT(CountColour(F->OverviewImage->picture, marker), kPoints);

    // Off: the view is the picture and the region again, and the overview has no marker.
    F->ShowPoints->trigger();
    EXPECT_FALSE(F->ShowPoints->isChecked());
    EXPECT_TRUE(F->MainImage->picture.samePixels(before));
    EXPECT_EQ(CountColour(F->OverviewImage->picture, marker), 0);
    EXPECT_EQ(F->PointAtView(ViewOf(10).x(), ViewOf(10).y()), -1);
    F->ShowPoints->trigger();
    EXPECT_TRUE(HasMarkerAt(ViewOf(10)));
    // Picking a colour puts the points away, in the overview too.
    F->Button1Click();
    EXPECT_EQ(CountColour(F->OverviewImage->picture, marker), 0);
    F->Form3->Button2Click();
}

TEST_F(ResultsView, TogglesAreKeptInTheDisplaySection) {
    EXPECT_TRUE(F->ShowPoints->isChecked());
    EXPECT_FALSE(F->ShowGrid->isChecked());
    F->ShowPoints->trigger();
    F->ShowGrid->trigger();
    ASSERT_TRUE(F->close());
    const QString ini = QString::fromLatin1(ReadFile(TForm1::SettingsPath()));
    EXPECT_TRUE(ini.contains(QRegularExpression(QStringLiteral("\\[Display\\]\\r?\\nShowPoints=0\\r?\\nShowGrid=1"))))
        << ini.toStdString();
    // The next start shows what was left.
    Restart();
    EXPECT_FALSE(F->ShowPoints->isChecked());
    EXPECT_TRUE(F->ShowGrid->isChecked());
}

// The grid's lines land on the columns and rows of their values, for each kind of axis.
struct GridCase {
    const char* name;
    const char *left, *right, *bottom, *top;
    bool ir;
    int middle, split;
    bool xlog, ylog;
    // Values that must have lines, with the view column (or row) worked out by hand.
    std::vector<std::pair<double, int>> columns, rows;
};

void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }

class GridLines : public ResultsView, public ::testing::WithParamInterface<GridCase> {};

TEST_P(GridLines, AreDrawnAtTheColumnsAndRowsOfRoundValues) {
    const GridCase& c = GetParam();
    OpenChart(false);
    // Region x 50..551, y 40..261: the dotted outline runs through columns 50 and 550
    // and rows 40 and 260. Spans of 501 and 221 put the lines checked by hand between
    // whole pixels, clear of the truncation.
    SetRegion(50, 40, 551, 261);
    SetAxes(c.left, c.right, c.bottom, c.top);
    F->CheckBox1->setChecked(c.ir);
    F->Edit5->setText(QString::number(c.middle));
    F->TrackBar1->setValue(c.split);
    F->CheckBoxXLog->setChecked(c.xlog);
    F->CheckBoxYLog->setChecked(c.ylog);
    F->RenderView();
    const vq::Image off = F->MainImage->picture;
    F->ShowGrid->trigger();
    const vq::Image on = F->MainImage->picture;

    // A column of the grid differs from the bare view over most of the region's rows;
    // labels and crossing lines touch only a few pixels of other columns and rows.
    std::set<int> columns, rows;
    for (int X = 45; X <= 555; ++X) {
        int differ = 0;
        for (int Y = 41; Y < 260; ++Y) differ += Pixel(on, X, Y) != Pixel(off, X, Y);
        if (differ > 219 * 6 / 10) columns.insert(X);
    }
    for (int Y = 35; Y <= 265; ++Y) {
        int differ = 0;
        for (int X = 51; X < 550; ++X) differ += Pixel(on, X, Y) != Pixel(off, X, Y);
        if (differ > 499 * 6 / 10) rows.insert(Y);
    }
    for (const auto& [value, X] : c.columns) EXPECT_TRUE(columns.count(X)) << "X = " << value << " at " << X;
    for (const auto& [value, Y] : c.rows) EXPECT_TRUE(rows.count(Y)) << "Y = " << value << " at " << Y;

    // Every line at its value's place, and nothing else; the outline covers its own
    // columns and rows, and the IR split line its column.
    vq::AxisLayout layout;
    layout.region = {50, 551, 40, 261};
    layout.axes = {std::stod(c.left), std::stod(c.right), std::stod(c.bottom), std::stod(c.top)};
    layout.axes.xlog = c.xlog;
    layout.axes.ylog = c.ylog;
    layout.twoPiece = c.ir;
    layout.middle = c.middle;
    layout.split = c.split;
    std::set<int> wantColumns, wantRows;
    for (const vq::GridLine& line : vq::CalibrationGrid(layout)) {
        if (line.vertical) {
            const double at = layout.ColumnOf(line.value);
            EXPECT_NEAR(line.position, at, 1e-6);
            if (static_cast<int>(at) != 50 && static_cast<int>(at) != 550) wantColumns.insert(static_cast<int>(at));
        } else {
            const double at = layout.RowOf(line.value);
            EXPECT_NEAR(line.position, at, 1e-6);
            if (static_cast<int>(at) != 40 && static_cast<int>(at) != 260) wantRows.insert(static_cast<int>(at));
        }
    }
    EXPECT_GE(wantColumns.size(), 3u);
    EXPECT_GE(wantRows.size(), 3u);
    if (c.ir) wantColumns.erase(c.split);
    columns.erase(50);
    columns.erase(550);
    rows.erase(40);
    rows.erase(260);
    EXPECT_EQ(columns, wantColumns);
    EXPECT_EQ(rows, wantRows);

    // Typing another axis value moves the grid at once; a value that is not a number
    // takes it away.
    F->Edit2->setText(QStringLiteral("x"));
    EXPECT_TRUE(F->MainImage->picture.samePixels(off));
    F->Edit2->setText(QString::fromLatin1(c.right));
    EXPECT_TRUE(F->MainImage->picture.samePixels(on));
}

INSTANTIATE_TEST_SUITE_P(
    Axes, GridLines,
    ::testing::Values(
        // 0..100 over columns 50..551: 20 at 150.2, 60 at 350.6; 0..1 over rows 40..261:
        // 0.4 at 172.6.
        GridCase{"Linear", "0", "100", "0", "1", false, 0, 50, false, false, {{20, 150}, {60, 350}}, {{0.4, 172}}},
        // 4000..2000 over columns 50..300, 2000..400 over 300..551: 3000 at 175, 1000 at
        // 456.875; Y 0..100, 40 at row 172.6.
        GridCase{"TwoPieceIr", "4000", "400", "0", "100", true, 2000, 300, false, false,
                 {{3000, 175}, {1000, 456}}, {{40, 172}}},
        // X -1..1, 0 at 300.5; Y rising downward from -10 to 10: 0 at 150.5, 5 at 205.75.
        GridCase{"YRisingDownward", "-1", "1", "10", "-10", false, 0, 50, false, false, {{0, 300}},
                 {{0, 150}, {5, 205}}},
        // X 1..100 on a log scale: 2 at 125.4, 10 halfway at 300.5; Y 0.1..1000: 10 halfway
        // at 150.5, 1 three quarters down at 205.75.
        GridCase{"Logarithmic", "1", "100", "0.1", "1000", false, 0, 50, true, true, {{2, 125}, {10, 300}},
                 {{10, 150}, {1, 205}}}),
    [](const ::testing::TestParamInfo<GridCase>& i) { return std::string(i.param.name); });

TEST_F(ResultsView, TableSelectionLightsMarkersAndPlotMarks) {
    OpenChart();
    Scan();
    ShowDataTab();
    QWidget* rows = F->StringGrid1->viewport();
    QTest::mouseClick(rows, Qt::LeftButton, {}, F->StringGrid1->visualRect(Row(2)).center());
    QTest::mouseClick(rows, Qt::LeftButton, Qt::ShiftModifier, F->StringGrid1->visualRect(Row(4)).center());
    EXPECT_EQ(SelectedRows(), (std::set<int>{2, 3, 4}));
    EXPECT_EQ(FlaggedPoints(), (std::set<int>{2, 3, 4}));
    EXPECT_EQ(F->Doc().curve().SelectedCount(), 3);
    EXPECT_TRUE(F->DeletePoints->isEnabled());
    // A selected point's marker is filled in the selection colour; the others stay hollow.
    const std::uint32_t chosen = vq::SelectedMarkerColour(Curve());
    for (int k = 0; k < 8; ++k) {
        const QPoint c = ViewOf(k);
        EXPECT_EQ(Pixel(F->MainImage->picture, c.x(), c.y()) == chosen, k >= 2 && k <= 4) << "point " << k;
        EXPECT_EQ(Pixel(F->MainImage->picture, c.x() + 4, c.y() + 4) == chosen, k >= 2 && k <= 4);
    }
    const QList<QPointF> marks = F->Chart1->marks()->points();
    ASSERT_EQ(marks.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(marks[i], QPointF(F->FoundPoint(2 + i).X, F->FoundPoint(2 + i).Y));
    EXPECT_GT(CountColour(F->OverviewImage->picture, chosen), 0);
    F->StringGrid1->clearSelection();
    EXPECT_EQ(CountColour(F->OverviewImage->picture, chosen), 0);
    EXPECT_EQ(F->Doc().curve().SelectedCount(), 0);
    EXPECT_FALSE(F->DeletePoints->isEnabled());
    EXPECT_TRUE(F->Chart1->marks()->points().isEmpty());

    // Magnified, a row picked in the table scrolls its marker into the view.
    while (F->FZoom > 2) F->ZoomInClick();
    F->ScrollBar1->setValue(0);
    F->ScrollBar2->setValue(0);
    const QRect view(QPoint(0, 0), F->MainImage->size());
    ASSERT_FALSE(view.contains(ViewOf(45)));
    F->StringGrid1->scrollTo(Row(45));
    QTest::mouseClick(rows, Qt::LeftButton, {}, F->StringGrid1->visualRect(Row(45)).center());
    EXPECT_EQ(FlaggedPoints(), (std::set<int>{45}));
    EXPECT_TRUE(view.contains(ViewOf(45)));
    EXPECT_EQ(Pixel(F->MainImage->picture, ViewOf(45).x(), ViewOf(45).y()), chosen);
}

TEST_F(ResultsView, AClickOnAMarkerSelectsItsRowAndKeepsTheRegion) {
    OpenChart();
    Scan();
    ShowDataTab();
    // A click a couple of pixels off the centre still hits the marker.
    QTest::mouseClick(F->MainImage, Qt::LeftButton, {}, ViewOf(40) + QPoint(2, -1));
    EXPECT_EQ(SelectedRows(), (std::set<int>{40}));
    EXPECT_EQ(F->StringGrid1->currentIndex().row(), 40);
    EXPECT_TRUE(F->StringGrid1->viewport()->rect().intersects(F->StringGrid1->visualRect(Row(40))));
    EXPECT_EQ(F->Doc().region.left, 50);
    EXPECT_EQ(F->Doc().region.bottom, 250);
    // Ctrl adds a point, and takes a selected one out again.
    QTest::mouseClick(F->MainImage, Qt::LeftButton, Qt::ControlModifier, ViewOf(20));
    EXPECT_EQ(SelectedRows(), (std::set<int>{20, 40}));
    QTest::mouseClick(F->MainImage, Qt::LeftButton, Qt::ControlModifier, ViewOf(40));
    EXPECT_EQ(SelectedRows(), (std::set<int>{20}));
    // A plain click on another replaces the selection.
    QTest::mouseClick(F->MainImage, Qt::LeftButton, {}, ViewOf(7));
    EXPECT_EQ(FlaggedPoints(), (std::set<int>{7}));

    // Pressed on a marker and dragged away, it is a region drag from the press.
    const QPoint from = ViewOf(30);
    Drag(from.x(), from.y(), 580, 290);
    EXPECT_EQ(F->Doc().region.left, from.x());
    EXPECT_EQ(F->Doc().region.top, from.y());
    EXPECT_EQ(F->Doc().region.right, 580);
    EXPECT_EQ(F->Doc().region.bottom, 290);
    EXPECT_EQ(FlaggedPoints(), (std::set<int>{7}));
    // Away from every marker a click selects nothing and keeps the region.
    QTest::mouseClick(F->MainImage, Qt::LeftButton, {}, QPoint(700, 20));
    EXPECT_EQ(F->Doc().region.left, from.x());
    EXPECT_EQ(F->Doc().region.right, 580);
    EXPECT_EQ(FlaggedPoints(), (std::set<int>{7}));
    // With the points hidden there is nothing to hit.
    F->ShowPoints->trigger();
    const QPoint hidden = ViewOf(12);
    QTest::mouseClick(F->MainImage, Qt::LeftButton, {}, hidden);
    EXPECT_EQ(F->Doc().region.left, from.x());
    EXPECT_EQ(FlaggedPoints(), (std::set<int>{7}));
}

TEST_F(ResultsView, DelDeletesTheSelectedPointsAndUndoRedoTakeItBackAndForth) {
    OpenChart();
    Scan();
    ShowDataTab();
    const Points all = Held();
    // Nothing selected: Del does nothing.
    EXPECT_FALSE(F->DeletePoints->isEnabled());
    F->StringGrid1->setFocus();
    QTest::keyClick(F->StringGrid1, Qt::Key_Delete);
    EXPECT_EQ(F->PointCount(), kPoints);

    Select({0, 5, 6, 7, 49});
    QTest::keyClick(F->StringGrid1, Qt::Key_Delete);
    const Points left = Without(all, {0, 5, 6, 7, 49});
    ASSERT_EQ(Held(), left);
    ExpectTableHolds(left);
    EXPECT_EQ(F->StatusBar1->panelText(0), QStringLiteral("5 点を削除しました"));
    EXPECT_TRUE(SelectedRows().empty());
    EXPECT_EQ(F->Doc().curve().SelectedCount(), 0);
    EXPECT_FALSE(F->DeletePoints->isEnabled());
    EXPECT_EQ(F->Chart1->line()->count(), kPoints - 5);
    // The markers went with them.
    const QPoint gone(static_cast<int>(all.px[6]), static_cast<int>(all.py[6]));
    EXPECT_FALSE(HasMarkerAt(gone));

    // The CSV file has what the table shows.
    const QString csv = Dir->filePath(QStringLiteral("left.csv"));
    ASSERT_TRUE(F->ExportTo(csv));
    EXPECT_EQ(ReadFile(csv).toStdString(), vq::CsvText(left.x.data(), left.y.data(), kPoints - 5));

    // Undo brings every point back where it was; redo deletes them again.
    QTest::keyClick(F, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(Held(), all);
    ExpectTableHolds(all);
    EXPECT_EQ(F->Chart1->line()->count(), kPoints);
    EXPECT_TRUE(HasMarkerAt(gone));
    QTest::keyClick(F, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Held(), left);
    ExpectTableHolds(left);

    // Del over the view, after a click on a marker.
    QTest::mouseClick(F->MainImage, Qt::LeftButton, {}, ViewOf(10));
    QTest::keyClick(F->MainImage, Qt::Key_Delete);
    EXPECT_EQ(Held(), Without(left, {10}));

    // Not while a long operation runs.
    Select({3});
    {
        TForm1::LongOperation busy(F);
        EXPECT_FALSE(F->DeletePoints->isEnabled());
        F->DeletePointsClick();
        EXPECT_EQ(F->PointCount(), kPoints - 6);
    }
    EXPECT_TRUE(F->DeletePoints->isEnabled());
}

TEST_F(ResultsView, CtrlCCopiesTheRowsAsTheCsvWritesThem) {
    OpenChart();
    SetAxes("4000", "400", "-0.5", "1e5");
    Scan();
    ShowDataTab();
    // The CSV's lines with tabs for commas; the header without the CSV's closing comma.
    QStringList csv =
        QString::fromStdString(vq::CsvText(vq::ArraysOf(F->Doc().curve()).X.data(),
                                           vq::ArraysOf(F->Doc().curve()).Y.data(), kPoints))
            .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (QString& line : csv) line.replace(QLatin1Char(','), QLatin1Char('\t'));
    csv[0] = QStringLiteral("X\tY");

    F->StringGrid1->setFocus();
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(F->StringGrid1, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), csv.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    EXPECT_EQ(F->StatusBar1->panelText(0), QStringLiteral("50 点をコピーしました"));

    Select({3, 7, 8});
    QTest::keyClick(F->StringGrid1, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringList({csv[0], csv[4], csv[8], csv[9]}).join(QLatin1Char('\n')) + QLatin1Char('\n'));

    // In an edit box Ctrl+C copies the edit's text.
    F->Edit1->setFocus();
    F->Edit1->selectAll();
    QTest::keyClick(F->Edit1, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("4000"));
}

TEST_F(ResultsView, ThePlotShowsThePointsWithItsAxesRunningAsThePicturesDo) {
    struct Case {
        const char* name;
        const char *left, *right, *bottom, *top;
        bool ir;
        bool reverseX, reverseY;
        bool log = false;
    };
    const Case cases[] = {
        {"log axes", "1", "100", "0.1", "1000", false, false, false, true},
        {"ordinary", "0", "100", "0", "1", false, false, false},
        // Ten thousand times wider than the plot before: the ticks follow the new span
        // instead of filling it at the old step.
        {"wide after narrow", "0", "1000000", "0", "1", false, false, false},
        {"IR spectrum, 4000 on the left", "4000", "400", "0", "100", true, true, false},
        {"values falling upward", "0", "100", "1", "0", false, false, true},
    };
    OpenChart();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetRegion(50, 50, 550, 250);
        SetAxes(c.left, c.right, c.bottom, c.top);
        F->CheckBox1->setChecked(c.ir);
        F->Edit5->setText(QStringLiteral("2000"));
        F->TrackBar1->setValue(300);
        F->CheckBoxXLog->setChecked(c.log);
        F->CheckBoxYLog->setChecked(c.log);
        Scan();
        const QList<QPointF> line = F->Chart1->line()->points();
        ASSERT_EQ(line.size(), kPoints);
        for (int k = 0; k < kPoints; ++k)
            ASSERT_EQ(line[k], QPointF(F->FoundPoint(k).X, F->FoundPoint(k).Y));
        EXPECT_EQ(F->Chart1->axisX()->isReverse(), c.reverseX);
        EXPECT_EQ(F->Chart1->axisY()->isReverse(), c.reverseY);
        if (c.log) {
            // Log axes as the picture has them, spanning every point.
            auto* lx = qobject_cast<QLogValueAxis*>(F->Chart1->axisX());
            auto* ly = qobject_cast<QLogValueAxis*>(F->Chart1->axisY());
            ASSERT_TRUE(lx && ly);
            for (const QPointF& p : line) {
                EXPECT_TRUE(p.x() >= lx->min() && p.x() <= lx->max());
                EXPECT_TRUE(p.y() >= ly->min() && p.y() <= ly->max());
            }
            continue;
        }
        // Every point inside the axes' ranges.
        auto* ax = qobject_cast<QValueAxis*>(F->Chart1->axisX());
        auto* ay = qobject_cast<QValueAxis*>(F->Chart1->axisY());
        ASSERT_TRUE(ax && ay);
        for (const QPointF& p : line) {
            EXPECT_TRUE(p.x() >= ax->min() && p.x() <= ax->max());
            EXPECT_TRUE(p.y() >= ay->min() && p.y() <= ay->max());
        }
        // A few labelled ticks each way.
        EXPECT_LE((ax->max() - ax->min()) / ax->tickInterval(), 6);
        EXPECT_LE((ay->max() - ay->min()) / ay->tickInterval(), 6);
    }
    // Opening another picture (its points not kept) empties the plot.
    Answers = {1};
    OpenChart(false);
    EXPECT_EQ(F->Chart1->line()->count(), 0);
}

}  // namespace
