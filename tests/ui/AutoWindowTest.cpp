// The automatic set-up in the window: a chart read at a key press and applied as one undo
// step, the fields it could not read marked, a slanted chart levelled first, points of known
// value picked on the picture and kept in the project, and a template carried onto a chart
// drawn elsewhere on its page.
#include <QImage>
#include <QPainter>
#include <cmath>
#include <numbers>

#include "WindowFixture.h"
#include "common/Messages.h"

namespace {

struct ChartStyle {
    bool labels = true;
    double slant = 0;         // degrees, clockwise
    int left = 80, top = 40;  // the frame's top-left corner
    bool redCurve = false;    // a second curve, red, over the left half
};

// A white page with a black frame 500 x 400 pixels, outward ticks every 100 pixels, the X axis
// labelled 0, 20 .. 100 under it and the Y axis 0, 25 .. 100 beside it in a 15-pixel font, and
// a blue curve across it.
QImage DrawChart(const ChartStyle& s) {
    QImage img(700, 520, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    if (s.slant != 0) {
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(img.width() / 2.0, img.height() / 2.0);
        p.rotate(s.slant);
        p.translate(-img.width() / 2.0, -img.height() / 2.0);
    }
    const int L = s.left, T = s.top, R = L + 500, B = T + 400;
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(L, T, R - L, B - T);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15);
    p.setFont(font);
    for (int k = 0; k <= 5; ++k) {
        const int x = L + 100 * k;
        p.drawLine(x, B, x, B + 6);
        if (s.labels)
            p.drawText(QRect(x - 30, B + 9, 60, 20), Qt::AlignHCenter | Qt::AlignTop,
                       QString::number(20 * k));
    }
    for (int k = 0; k <= 4; ++k) {
        const int y = B - 100 * k;
        p.drawLine(L - 6, y, L, y);
        if (s.labels)
            p.drawText(QRect(L - 60, y - 10, 50, 20), Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(25 * k));
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 255), 2));
    QPolygonF curve;
    for (int x = L + 3; x <= R - 3; ++x)
        curve << QPointF(x, T + 200 - 120 * std::sin((x - L) / 80.0));
    p.drawPolyline(curve);
    if (s.redCurve) {
        p.setPen(QPen(QColor(220, 0, 0), 2));
        QPolygonF red;
        for (int x = L + 3; x <= L + 250; ++x)
            red << QPointF(x, T + 300 - 40 * std::cos((x - L) / 50.0));
        p.drawPolyline(red);
    }
    return img;
}

class AutoWindow : public WindowTest {
  protected:
    struct Pick {
        bool xAxis;
        QString value;
    };
    static inline std::deque<Pick> Picks;
    // The inks offered, and how the offer is answered.
    enum class Ink { Offered, Red, Cancel, Later };
    static inline std::vector<std::vector<vq::InkColour>> InkOffers;
    static inline Ink InkAnswer = Ink::Offered;
    static inline std::function<void(int)> LaterAnswer;

    void SetUp() override {
        WindowTest::SetUp();
        Picks.clear();
        InkOffers.clear();
        InkAnswer = Ink::Offered;
        LaterAnswer = nullptr;
        TForm1::AutoHooks().chooseInk = [](QWidget*, const std::vector<vq::InkColour>& inks,
                                           int chosen, std::function<void(int)> done) {
            InkOffers.push_back(inks);
            if (InkAnswer == Ink::Later) {
                LaterAnswer = std::move(done);
                return;
            }
            int answer = InkAnswer == Ink::Offered ? chosen : -1;
            for (std::size_t k = 0; k < inks.size(); ++k)
                if (InkAnswer == Ink::Red && RedIsh(inks[k].colour)) answer = static_cast<int>(k);
            done(answer);
        };
        TForm1::AutoHooks().knownPoint = [](QWidget*, int, int, bool,
                                            std::function<void(bool, const QString&)> done) {
            if (Picks.empty()) return;
            const Pick pick = Picks.front();
            Picks.pop_front();
            done(pick.xAxis, pick.value);
        };
    }
    void TearDown() override {
        TForm1::ResetAutoHooks();
        WindowTest::TearDown();
    }

    static QString SaveChart(const ChartStyle& s, const QString& name) {
        const QString path = Dir->filePath(name);
        EXPECT_TRUE(DrawChart(s).save(path, "PNG"));
        return path;
    }
    static void SetFields(const QStringList& texts) {
        for (int i = 0; i < 4; ++i) Fields()[i]->setText(texts[i]);
    }
    static std::vector<QLineEdit*> Fields() { return {F->Edit1, F->Edit2, F->Edit3, F->Edit4}; }
    static QStringList Texts() {
        QStringList t;
        for (QLineEdit* e : Fields()) t << e->text();
        return t;
    }
    static void PressAuto() {
        QTest::keyClick(F, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    }
    static QString Status() { return F->StatusBar1->panelText(0); }
    static QString NeedsLookPrefix() {
        return QString::fromStdString(vq::msg::Format(vq::msg::kAutoNeedsLook, std::string()));
    }
    static bool BlueIsh(std::uint32_t c) {
        return vq::ColourBlue(c) > 150 && vq::ColourRed(c) < 100 && vq::ColourGreen(c) < 100;
    }
    static bool RedIsh(std::uint32_t c) {
        return vq::ColourRed(c) > 150 && vq::ColourBlue(c) < 100 && vq::ColourGreen(c) < 100;
    }
    // Picture pixel (x, y) at 100 % and unscrolled, as the view shows it with whatever lies
    // over it.
    static QColor Shown(int x, int y) { return F->MainImage->grab().toImage().pixelColor(x, y); }
};

const QColor kFrameOverlay(0, 90, 255);
const QColor kKnownOverlay(200, 0, 200);

TEST_F(AutoWindow, AKeyReadsTheChartAsOneStepAndMarksWhatItCouldNotRead) {
    EXPECT_FALSE(F->AutoSetup->isEnabled());
    EXPECT_FALSE(F->AutoSetupBtn->isEnabled());
    auto blue = [] { return BlueIsh(F->Shape1->brushColor()); };
    auto red = [] { return RedIsh(F->Shape1->brushColor()); };
    auto kept = [] { return F->Shape1->brushColor() == 0x000000u; };
    const struct Case {
        const char* name;
        ChartStyle chart;
        std::deque<int> answers;  // to the question whether to level first
        Ink ink;                  // the answer when several inks are offered
        bool (*colour)();         // the curve's colour as expected
        bool complete;
        int steps;  // undo steps made: the levelling, then the set-up
    } cases[] = {
        {"clean", {}, {}, Ink::Offered, blue, true, 1},
        {"no labels", {.labels = false}, {}, Ink::Offered, blue, false, 1},
        {"slanted, levelled first", {.slant = 1.5}, {0}, Ink::Offered, blue, true, 2},
        {"two curves, the widest offered first",
         {.redCurve = true},
         {},
         Ink::Offered,
         blue,
         true,
         1},
        {"two curves, the red one chosen", {.redCurve = true}, {}, Ink::Red, red, true, 1},
        {"two curves, the offer cancelled", {.redCurve = true}, {}, Ink::Cancel, kept, true, 1},
    };
    const QStringList typed = {"1", "2", "3", "4"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InkOffers.clear();
        InkAnswer = c.ink;
        SetFields(typed);
        F->Shape1->setBrushColor(0x000000);
        Open(SaveChart(c.chart, QStringLiteral("%1.png").arg(c.name)));
        ASSERT_TRUE(F->AutoSetupBtn->isEnabled());
        Questions.clear();
        Answers = c.answers;
        PressAuto();
        ASSERT_TRUE(Boxes.empty()) << Boxes[0].text.toStdString();
        EXPECT_EQ(Questions.size(), c.answers.size());
        EXPECT_EQ(F->UndoSteps(), c.steps);
        EXPECT_TRUE(c.colour()) << std::hex << F->Shape1->brushColor();
        EXPECT_TRUE(F->Button1->toolTip().isEmpty());
        // Several inks are offered largest first, the widest preselected; one is taken.
        if (c.chart.redCurve) {
            ASSERT_EQ(InkOffers.size(), 1u);
            const std::vector<vq::InkColour>& inks = InkOffers[0];
            ASSERT_GE(inks.size(), 2u);
            EXPECT_TRUE(std::is_sorted(inks.begin(), inks.end(), [](const auto& a, const auto& b) {
                return a.pixels > b.pixels;
            }));
            EXPECT_TRUE(std::any_of(inks.begin(), inks.end(),
                                    [](const auto& i) { return RedIsh(i.colour); }));
        } else {
            EXPECT_TRUE(InkOffers.empty());
        }
        if (c.chart.slant == 0) {
            const vq::Corners& r = F->Doc().region;
            EXPECT_NEAR(r.left, 80, 1);
            EXPECT_NEAR(r.top, 40, 1);
            EXPECT_NEAR(r.right, 580, 1);
            EXPECT_NEAR(r.bottom, 440, 1);
            // The frame found is drawn over the view until the next click.
            EXPECT_EQ(Shown(300, 40), kFrameOverlay);
            QTest::mouseClick(F->MainImage, Qt::LeftButton, {}, QPoint(650, 500));
            EXPECT_NE(Shown(300, 40), kFrameOverlay);
        } else {
            ASSERT_EQ(F->Doc().corrections.size(), 1u);
            EXPECT_EQ(F->Doc().corrections[0].kind, vq::CorrectionStep::Kind::Rotate);
            EXPECT_NEAR(F->Doc().corrections[0].angle, c.chart.slant * std::numbers::pi / 180,
                        0.003);
            EXPECT_TRUE(F->Doc().region.HasArea());
        }
        if (c.complete) {
            const double truth[] = {0, 100, 0, 100};
            for (int i = 0; i < 4; ++i) EXPECT_NEAR(Texts()[i].toDouble(), truth[i], 0.6) << i;
            for (QLineEdit* e : Fields()) EXPECT_TRUE(e->toolTip().isEmpty());
            EXPECT_EQ(Status(), QString::fromUtf8(vq::msg::kAutoDone));
        } else {
            EXPECT_EQ(Texts(), typed);
            for (QLineEdit* e : Fields()) EXPECT_FALSE(e->toolTip().isEmpty());
            EXPECT_TRUE(Status().startsWith(NeedsLookPrefix())) << Status().toStdString();
            EXPECT_EQ(Status(), NeedsLookPrefix() + F->Edit1->toolTip());
        }
        // One undo takes the set-up back whole; redo brings it again.
        const QStringList read = Texts();
        const vq::Corners region = F->Doc().region;
        QTest::keyClick(F, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(Texts(), typed);
        EXPECT_EQ(F->Shape1->brushColor(), 0x000000u);
        EXPECT_FALSE(F->Doc().region.HasArea());
        EXPECT_EQ(F->Doc().corrections.size(), static_cast<std::size_t>(c.steps - 1));
        F->Redo->trigger();
        EXPECT_EQ(Texts(), read);
        EXPECT_EQ(F->Doc().region, region);
        EXPECT_TRUE(c.colour());
    }

    // An answer to the offer that comes after the window has moved on is not applied.
    InkAnswer = Ink::Later;
    Open(SaveChart({.redCurve = true}, QStringLiteral("late.png")));
    PressAuto();
    ASSERT_TRUE(LaterAnswer);
    EXPECT_EQ(F->UndoSteps(), 0);
    Drag(100, 100, 300, 300);
    const int steps = F->UndoSteps();
    const QStringList before = Texts();
    LaterAnswer(0);
    EXPECT_EQ(F->UndoSteps(), steps);
    EXPECT_EQ(Texts(), before);
}

TEST_F(AutoWindow, PointsOfKnownValueCalibrateTheAxesAndStayInTheProject) {
    SetFields({"1", "2", "3", "4"});
    Open(SaveChart({.labels = false}, QStringLiteral("bare.png")));
    PressAuto();
    ASSERT_TRUE(F->Doc().region.HasArea());
    QTest::mouseClick(F->KnownPointsBtn, Qt::LeftButton);
    ASSERT_EQ(F->Mode(), TForm1::ModeKnownPoint);
    EXPECT_TRUE(F->KnownPointsBtn->isChecked());

    // Two ticks of each axis, clicked at 100 % where the picture's pixels are the view's.
    struct Click {
        int x, y;
        Pick pick;
    };
    const Click clicks[] = {{180, 440, {true, "20"}},
                            {480, 440, {true, "80"}},
                            {80, 340, {false, "25"}},
                            {80, 140, {false, "75"}}};
    for (const Click& c : clicks) {
        Picks.push_back(c.pick);
        QTest::mouseClick(F->MainImage, Qt::LeftButton, {}, QPoint(c.x, c.y));
        ASSERT_TRUE(Boxes.empty()) << Boxes[0].text.toStdString();
        if (&c == &clicks[1]) {
            // The X axis is calibrated and its marks gone; the Y axis still says why not.
            EXPECT_NEAR(F->Edit1->text().toDouble(), 0, 0.01);
            EXPECT_NEAR(F->Edit2->text().toDouble(), 100, 0.01);
            EXPECT_TRUE(F->Edit1->toolTip().isEmpty());
            EXPECT_EQ(F->Edit3->text(), QStringLiteral("3"));
            EXPECT_FALSE(F->Edit3->toolTip().isEmpty());
            // A mark lasts until the person edits its field.
            QTest::keyClicks(F->Edit3, QStringLiteral("0"));
            EXPECT_TRUE(F->Edit3->toolTip().isEmpty());
            EXPECT_TRUE(F->Edit3->styleSheet().isEmpty());
            EXPECT_FALSE(F->Edit4->toolTip().isEmpty());
        }
    }
    const double truth[] = {0, 100, 0, 100};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(Texts()[i].toDouble(), truth[i], 0.01) << i;
    EXPECT_EQ(Status(), QString::fromUtf8(vq::msg::kKnownDone));
    ASSERT_EQ(F->Doc().knownPoints.size(), 4u);
    EXPECT_EQ(F->Doc().knownPoints[2], (vq::KnownPoint{false, 80, 340, "25"}));
    // The crosses are drawn over the view.
    EXPECT_EQ(Shown(184, 440), kKnownOverlay);

    // A value that is no number is refused and changes nothing.
    const int steps = F->UndoSteps();
    Picks.push_back({true, "abc"});
    QTest::mouseClick(F->MainImage, Qt::LeftButton, {}, QPoint(300, 440));
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].text.toStdString(),
              vq::msg::WithFullStop(vq::msg::Format(vq::msg::kKnownBadValue, "abc")));
    Boxes.clear();
    EXPECT_EQ(F->UndoSteps(), steps);

    // Each point is one step: undo takes the last back with what it filled.
    F->Undo->trigger();
    EXPECT_EQ(F->Doc().knownPoints.size(), 3u);
    EXPECT_EQ(F->Edit4->text(), QStringLiteral("4"));
    QTest::keyClick(F, Qt::Key_Escape);
    EXPECT_EQ(F->Mode(), TForm1::ModeRegion);
    EXPECT_FALSE(F->KnownPointsBtn->isChecked());

    // Saved with the project, and shown again when it opens.
    const std::vector<vq::KnownPoint> kept = F->Doc().knownPoints;
    const QString project = Dir->filePath(QStringLiteral("known.vqp"));
    SaveAnswers = {project};
    F->Guarded([] { F->SaveProjectClick(); });
    OpenPattern(50, 40);
    EXPECT_TRUE(F->Doc().knownPoints.empty());
    Open(project);
    ASSERT_TRUE(Boxes.empty()) << Boxes[0].text.toStdString();
    EXPECT_EQ(F->Doc().knownPoints, kept);
    EXPECT_EQ(Shown(184, 440), kKnownOverlay);
    F->Guarded([] { F->ClearKnownPointsClick(); });
    EXPECT_TRUE(F->Doc().knownPoints.empty());
    EXPECT_NE(Shown(184, 440), kKnownOverlay);
}

TEST_F(AutoWindow, ATemplateIsCarriedOntoTheFrameOfAChartDrawnElsewhere) {
    Open(SaveChart({}, QStringLiteral("form.png")));
    PressAuto();
    ASSERT_EQ(Status(), QString::fromUtf8(vq::msg::kAutoDone));
    const QStringList read = Texts();
    const QString form = Dir->filePath(QStringLiteral("form.vqp"));
    SaveAnswers = {form};
    F->Guarded([] { F->SaveProjectClick(); });

    // The same form further right and down, its labels unreadable.
    Open(SaveChart({.labels = false, .left = 130, .top = 70}, QStringLiteral("moved.png")));
    ASSERT_TRUE(Questions.empty());
    SetFields({"1", "2", "3", "4"});
    OpenAnswers = {form};
    F->AutoTemplate->trigger();
    ASSERT_TRUE(Boxes.empty()) << Boxes[0].text.toStdString();
    EXPECT_EQ(Texts(), read);
    const vq::Corners& r = F->Doc().region;
    EXPECT_NEAR(r.left, 130, 1);
    EXPECT_NEAR(r.top, 70, 1);
    EXPECT_NEAR(r.right, 630, 1);
    EXPECT_NEAR(r.bottom, 470, 1);
    EXPECT_TRUE(Status().startsWith(QStringLiteral("雛形を当てはめました")))
        << Status().toStdString();
    F->Undo->trigger();
    EXPECT_EQ(Texts(), (QStringList{"1", "2", "3", "4"}));

    // A page with no chart refuses the template and keeps everything.
    vq::Image blank(300, 200);
    blank.fill(255, 255, 255);
    Open(WriteBmp(blank, QStringLiteral("blank.bmp")));
    OpenAnswers = {form};
    F->AutoTemplate->trigger();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].text.toStdString(),
              vq::msg::WithFullStop(vq::msg::Format(vq::msg::kAutoTemplateRefused,
                                                    std::string(vq::msg::kAutoNoInk))));
    EXPECT_EQ(F->UndoSteps(), 0);
    EXPECT_FALSE(F->Doc().region.HasArea());
}

TEST_F(AutoWindow, MissingOcrDataIsSaidInTheErrorBoxAndNothingChanges) {
    const QByteArray was = qgetenv("TESSDATA_PREFIX");
    qputenv("TESSDATA_PREFIX", Dir->path().toUtf8());
    SetFields({"1", "2", "3", "4"});
    Open(SaveChart({}, QStringLiteral("chart.png")));
    PressAuto();
    if (was.isEmpty())
        qunsetenv("TESSDATA_PREFIX");
    else
        qputenv("TESSDATA_PREFIX", was);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].icon, vq::ui::BoxIcon::Error);
    EXPECT_EQ(Boxes[0].text.toStdString(), vq::msg::WithFullStop(vq::msg::kAutoNoOcrData));
    EXPECT_EQ(F->UndoSteps(), 0);
    EXPECT_EQ(Texts(), (QStringList{"1", "2", "3", "4"}));
    EXPECT_FALSE(F->Busy());
}

}  // namespace
