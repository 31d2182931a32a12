// The automatic set-up in the window: the chart read from the working picture and applied
// as one step, the fields it could not fill marked with the reason, the frame and the ticks
// it read drawn over the view, points of known value picked on the picture, and a template
// carried onto this picture's frame.
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

#include "app/Unit1.h"
#include "common/Messages.h"
#include "common/Numbers.h"
#include "digitise/AutoFrame.h"
#include "platform/FileFilters.h"
#include "platform/QtHooks.h"

namespace {

// A field the set-up left is light orange, which neither an edit's white nor a disabled
// edit's grey is mistaken for.
const QString kMarkedEdit = QStringLiteral("QLineEdit { background-color: #ffd79a; }");
const QString kMarkedButton = QStringLiteral("QPushButton { background-color: #ffd79a; }");

// The overlay: the frame in blue, ticks whose label agreed with the fit in green, dropped
// ones in red, known points in magenta. Text stands on a pale ground so it reads over ink.
const QColor kFrameColour(0, 90, 255);
const QColor kKeptColour(0, 150, 0);
const QColor kDroppedColour(220, 0, 0);
const QColor kKnownColour(200, 0, 200);
const QColor kTextGround(255, 255, 255, 215);

// The history keeps a few hundred steps at most; the set-up's own are fewer.
constexpr std::size_t kMaxAutoSteps = 200;

// A slant that moves the frame's far end by more than a pixel spoils the axis fit.
bool TooSlanted(const vq::FoundFrame& f) {
    if (!f.found()) return false;
    const double span =
        std::max(f.right.position - f.left.position, f.bottom.position - f.top.position);
    return std::abs(std::tan(f.tiltDegrees * std::numbers::pi / 180)) * span > 1.0;
}

bool SameStep(const vq::CorrectionStep& a, const vq::CorrectionStep& b) {
    if (a.kind != b.kind || a.angle != b.angle || a.x1 != b.x1 || a.y1 != b.y1 || a.x2 != b.x2 ||
        a.y2 != b.y2 || a.threshold != b.threshold || a.strokes.size() != b.strokes.size())
        return false;
    for (std::size_t k = 0; k < a.strokes.size(); ++k) {
        const vq::PaintStroke &p = a.strokes[k], &q = b.strokes[k];
        if (p.x != q.x || p.y != q.y || p.radius != q.radius || p.colour != q.colour) return false;
    }
    return true;
}

// The same state as far as the history's steps tell them apart; the selection of points
// and a part marked for scanning again do not count.
bool SameState(const vq::Document& a, const vq::Document& b) {
    if (a.source.path != b.source.path || a.source.sha256 != b.source.sha256 ||
        a.source.page != b.source.page ||
        !std::equal(a.corrections.begin(), a.corrections.end(), b.corrections.begin(),
                    b.corrections.end(), SameStep) ||
        a.region != b.region || a.calibration != b.calibration || a.knownPoints != b.knownPoints ||
        a.curves.size() != b.curves.size())
        return false;
    for (std::size_t c = 0; c < a.curves.size(); ++c) {
        const vq::Curve &p = a.curves[c], &q = b.curves[c];
        if (p.settings != q.settings || p.points.size() != q.points.size()) return false;
        for (std::size_t k = 0; k < p.points.size(); ++k)
            if (p.points[k].X != q.points[k].X || p.points[k].Y != q.points[k].Y ||
                p.points[k].x != q.points[k].x || p.points[k].y != q.points[k].y)
                return false;
    }
    return true;
}

QString Text(const std::string& s) { return QString::fromStdString(s); }

// Runs a function on the events of the objects it is installed on.
class EventWatch : public QObject {
  public:
    EventWatch(QObject* parent, std::function<bool(QObject*, QEvent*)> watch)
        : QObject(parent), watch_(std::move(watch)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override { return watch_(watched, event); }

  private:
    std::function<bool(QObject*, QEvent*)> watch_;
};

// A see-through sheet over the view, repainted with it, that the pointer passes through.
class OverlaySheet : public QWidget {
  public:
    OverlaySheet(QWidget* view, std::function<void(QPainter&)> draw)
        : QWidget(view), draw_(std::move(draw)) {
        setObjectName(QStringLiteral("AutoLayer"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(view->rect());
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // What is drawn here is a hint over the picture: a failure to draw it (memory) must
        // not leave a paint event, and the next paint tries again.
        try {
            draw_(p);
        } catch (...) {
        }
    }

  private:
    std::function<void(QPainter&)> draw_;
};

// The questions stand beside the window as its tool dialogs do, without a loop of their
// own: the set-up has let events through while it read, and a question that waited in a
// loop there would hold the command open under whatever came meanwhile. One of a kind is
// out at a time; its answer goes to done.
QDialog* Question(QWidget* parent, const char* name) {
    for (QDialog* old :
         parent->findChildren<QDialog*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly))
        old->close();
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QString::fromLatin1(name));
    dialog->setWindowTitle(QString::fromUtf8(vq::msg::kAppTitle));
    return dialog;
}

void ChooseInk(QWidget* parent, const std::vector<vq::InkColour>& inks, int chosen,
               std::function<void(int)> done) {
    QDialog* dialog = Question(parent, "AutoInkDialog");
    auto* v = new QVBoxLayout(dialog);
    v->addWidget(new QLabel(
        Text(vq::msg::Format(vq::msg::kAutoChooseInk, static_cast<long long>(inks.size()))),
        dialog));
    auto* list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("AutoInkList"));
    list->setIconSize(QSize(48, 18));
    for (const vq::InkColour& ink : inks) {
        QPixmap swatch(48, 18);
        swatch.fill(QColor(vq::ColourRed(ink.colour), vq::ColourGreen(ink.colour),
                           vq::ColourBlue(ink.colour)));
        {
            QPainter frame(&swatch);
            frame.setPen(Qt::gray);
            frame.drawRect(0, 0, swatch.width() - 1, swatch.height() - 1);
        }
        list->addItem(new QListWidgetItem(
            QIcon(swatch), Text(vq::msg::Format(vq::msg::kAutoInkPixels, ink.pixels))));
    }
    list->setCurrentRow(std::clamp(chosen, 0, static_cast<int>(inks.size()) - 1));
    v->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8(vq::msg::kAnswerCancel));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, dialog, &QDialog::accept);
    v->addWidget(buttons);
    QObject::connect(dialog, &QDialog::finished, dialog, [list, done = std::move(done)](int r) {
        done(r == QDialog::Accepted ? list->currentRow() : -1);
    });
    dialog->show();
    dialog->activateWindow();
}

void AskKnownPoint(QWidget* parent, int x, int y, bool xAxis,
                   std::function<void(bool, const QString&)> done) {
    QDialog* dialog = Question(parent, "KnownPointDialog");
    auto* form = new QFormLayout(dialog);
    form->addRow(new QLabel(Text(vq::msg::Format(vq::msg::kKnownAskValue, x, y)), dialog));
    auto* axes = new QHBoxLayout;
    auto* xButton = new QRadioButton(QString::fromUtf8(vq::msg::kKnownAxisX), dialog);
    auto* yButton = new QRadioButton(QString::fromUtf8(vq::msg::kKnownAxisY), dialog);
    (xAxis ? xButton : yButton)->setChecked(true);
    axes->addWidget(xButton);
    axes->addWidget(yButton);
    form->addRow(axes);
    auto* edit = new QLineEdit(dialog);
    edit->setObjectName(QStringLiteral("KnownPointValue"));
    form->addRow(QString::fromUtf8(vq::msg::kKnownValue), edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8(vq::msg::kAnswerCancel));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    form->addRow(buttons);
    QObject::connect(dialog, &QDialog::accepted, dialog, [xButton, edit, done = std::move(done)] {
        done(xButton->isChecked(), edit->text());
    });
    dialog->show();
    dialog->activateWindow();
    edit->setFocus();
}

}  // namespace

TForm1::AutoQuestions& TForm1::AutoHooks() {
    static AutoQuestions questions{ChooseInk, AskKnownPoint};
    return questions;
}

void TForm1::ResetAutoHooks() { AutoHooks() = AutoQuestions{ChooseInk, AskKnownPoint}; }

// ---------------------------------------------------------------- handlers

void TForm1::ConnectAutoHistory() {
    // Ahead of the window's own undo and redo handlers, while the step to go to is still
    // in the history.
    auto before = [this](bool forward) {
        return [this, forward] { Guarded([this, forward] { BeforeHistoryStep(forward); }); };
    };
    connect(Undo, &QAction::triggered, this, before(false));
    connect(UndoBtn, &QToolButton::clicked, this, before(false));
    connect(Redo, &QAction::triggered, this, before(true));
    connect(RedoBtn, &QToolButton::clicked, this, before(true));
}

void TForm1::ConnectAutoHandlers() {
    auto on = [this](auto method) {
        return [this, method] { Guarded([this, method] { (this->*method)(); }); };
    };
    connect(AutoSetup, &QAction::triggered, this, on(&TForm1::AutoSetupClick));
    connect(AutoSetupBtn, &QPushButton::clicked, this, on(&TForm1::AutoSetupClick));
    connect(KnownPoints, &QAction::triggered, this, on(&TForm1::KnownPointsClick));
    connect(KnownPointsBtn, &QPushButton::clicked, this, on(&TForm1::KnownPointsClick));
    connect(ClearKnownPoints, &QAction::triggered, this, on(&TForm1::ClearKnownPointsClick));
    connect(ClearKnownPointsBtn, &QPushButton::clicked, this, on(&TForm1::ClearKnownPointsClick));
    connect(AutoTemplate, &QAction::triggered, this, on(&TForm1::AutoTemplateClick));
    for (QAction* a : {Undo, Redo})
        connect(a, &QAction::triggered, this, on(&TForm1::AfterHistoryStep));
    for (QToolButton* b : {UndoBtn, RedoBtn})
        connect(b, &QToolButton::clicked, this, on(&TForm1::AfterHistoryStep));

    // The commands work on an open picture while nothing else runs: exactly when applying
    // a template may.
    auto follow = [this](bool enabled) {
        for (QAction* a : {AutoSetup, KnownPoints, ClearKnownPoints, AutoTemplate})
            a->setEnabled(enabled);
        for (QPushButton* b : {AutoSetupBtn, KnownPointsBtn, ClearKnownPointsBtn})
            b->setEnabled(enabled);
    };
    follow(ApplyTemplate->isEnabled());
    connect(ApplyTemplate, &QAction::enabledChanged, this, follow);

    // A mark stays while its field holds the text the set-up left there.
    for (QLineEdit* e : {Edit1, Edit5, Edit2, Edit3, Edit4})
        connect(e, &QLineEdit::textChanged, this, [this, e] {
            for (auto it = FMarkedFields.begin(); it != FMarkedFields.end(); ++it)
                if (it->first == e && e->text() != it->second) {
                    e->setStyleSheet(QString());
                    e->setToolTip(QString());
                    FMarkedFields.erase(it);
                    break;
                }
        });

    // Esc already takes back a part marked with Shift; the same shortcut leaves the picking,
    // since a second one on the key would make both ambiguous and neither fire.
    QShortcut* escape = nullptr;
    for (QShortcut* s : findChildren<QShortcut*>())
        if (s->key() == QKeySequence(Qt::Key_Escape)) escape = s;
    if (!escape) escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, on(&TForm1::LeaveKnownPoints));

    FAutoLayer = new OverlaySheet(MainImage, [this](QPainter& p) { DrawAutoLayer(p); });
    auto* watch = new EventWatch(this, [this](QObject* watched, QEvent* e) {
        if (watched == Shape1) {
            if (e->type() == QEvent::Paint) FollowAutoState();
            return false;
        }
        switch (e->type()) {
            case QEvent::Resize:
                FAutoLayer->setGeometry(MainImage->rect());
                return false;
            case QEvent::MouseButtonPress:
                // A click or a drag on the picture is the next action: the overlay goes.
                if (FAutoShown) {
                    FAutoShown.reset();
                    FAutoLayer->update();
                }
                return FMode == ModeKnownPoint;
            case QEvent::MouseButtonRelease: {
                if (FMode != ModeKnownPoint) return false;
                const auto* m = static_cast<QMouseEvent*>(e);
                if (m->button() == Qt::LeftButton) {
                    const QPoint at = m->position().toPoint();
                    Guarded([this, at] { KnownPointClickAt(at.x(), at.y()); });
                }
                return true;
            }
            default:
                return false;
        }
    });
    // Named so the window's destructor can take it away first: the window's own teardown
    // sends events to the picture while the window is no longer a TForm1.
    watch->setObjectName(QStringLiteral("AutoEventWatch"));
    MainImage->installEventFilter(watch);
    Shape1->installEventFilter(watch);
}

// ---------------------------------------------------------------- the set-up

vq::AutoResult TForm1::ReadChart(const vq::Image& picture) {
    LongOperation busy(this, vq::msg::kStatusAuto, 100);
    // Made once: loading the English data takes longer than reading a chart.
    if (!FReader) FReader = vq::MakeTesseractReader();
    vq::AutoOptions options;
    // The commands that change the picture are off meanwhile, so the set-up may read it
    // while events are let through.
    options.progress = [this](int share) {
        FProgressBar->setValue(share);
        ProcessMessages();
    };
    return vq::AutoSetup(picture, *FReader, options);
}

void TForm1::AutoSetupClick() {
    if (Busy() || !PictureOpened() || CorrectionImage.empty()) return;
    if (Mode() != ModeRegion) EndTool();
    vq::AutoResult result = ReadChart(CorrectionImage);
    if (TooSlanted(result.frame)) {
        const QString question =
            Text(vq::msg::Format(vq::msg::kAutoAskLevel,
                                 QString::number(result.frame.tiltDegrees, 'f', 2).toStdString()));
        const int answer = vq::ui::hooks().ask(
            this, QString::fromUtf8(vq::msg::kAppTitle), question,
            {QString::fromUtf8(vq::msg::kAnswerLevel), QString::fromUtf8(vq::msg::kAnswerAsItIs),
             QString::fromUtf8(vq::msg::kAnswerCancel)});
        if (answer != 0 && answer != 1) return;
        if (answer == 0) {
            // Levelled as a rotation by hand would be: a step of its own in the history and
            // the document's corrections; then the chart is read again, upright.
            vq::CorrectionStep step;
            step.kind = vq::CorrectionStep::Kind::Rotate;
            step.angle = result.frame.tiltDegrees * std::numbers::pi / 180;
            RotateImage(step.angle, vq::msg::kStatusLevel, step);
            result = ReadChart(CorrectionImage);
        }
    }
    if (result.colours.size() <= 1) {
        ApplyAutoResult(result, result.colour);
        return;
    }
    const int asked = AskingBegins();
    AutoHooks().chooseInk(this, result.colours, result.colour, [this, result, asked](int choice) {
        Guarded([&] {
            if (AnswerCounts(asked)) ApplyAutoResult(result, choice);
        });
    });
}

int TForm1::AskingBegins() {
    FAsking = AutoStampNow();
    return ++FAskedSerial;
}

bool TForm1::AnswerCounts(int asked) {
    // An answer may come after the command that asked has returned: it counts for the
    // newest question only, and only while the window is as it was when asked.
    const bool counts = asked == FAskedSerial && FAsking && AutoStampNow() == *FAsking && !Busy();
    if (asked == FAskedSerial) FAsking.reset();
    return counts;
}

void TForm1::PushAutoUndo() {
    // The step holds the calibration and the colour as the controls show them.
    SyncDocument();
    PushUndo();
}

void TForm1::RecordAutoStep() {
    SyncDocument();
    FAutoSteps.push_back({FHistory.Newest().document, FDoc});
    if (FAutoSteps.size() > kMaxAutoSteps) FAutoSteps.erase(FAutoSteps.begin());
}

void TForm1::ApplyAutoResult(const vq::AutoResult& result, int colourChoice) {
    if (Busy()) return;
    SyncDocument();
    vq::Document next = FDoc;
    vq::ApplyAutoSetup(next, result, colourChoice);
    // A set-up that changes nothing makes no step.
    if (!SameState(next, FDoc)) {
        PushAutoUndo();
        FDoc = std::move(next);
        ShowDocumentSettings();
        RecordAutoStep();
    }
    ShowAutoOutcome(result, false);
}

void TForm1::ShowAutoOutcome(const vq::AutoResult& result, bool known) {
    ClearAutoMarks();
    const std::pair<QLineEdit*, const vq::AutoField*> fields[] = {{Edit1, &result.left},
                                                                  {Edit2, &result.right},
                                                                  {Edit3, &result.bottom},
                                                                  {Edit4, &result.top}};
    std::string first;
    for (const auto& [edit, field] : fields)
        if (!field->filled) {
            MarkField(edit, field->reason);
            if (first.empty()) first = field->reason;
        }
    // The middle value counts in IR mode only.
    if (CheckBox1->isChecked() && !result.middle.filled) {
        MarkField(Edit5, result.middle.reason);
        if (first.empty()) first = result.middle.reason;
    }
    if (known) {
        StatusBar1->setPanelText(
            0, Text(first.empty() ? std::string(vq::msg::kKnownDone)
                                  : vq::msg::Format(vq::msg::kKnownNeedsLook, first)));
    } else {
        if (result.colour < 0)
            MarkField(Button1,
                      vq::msg::Format(vq::msg::kAutoFieldNotRead,
                                      std::string(vq::msg::kAutoFieldColour), result.colourReason));
        const std::string needs = result.NeedsAPerson();
        StatusBar1->setPanelText(
            0, Text(needs.empty() ? std::string(vq::msg::kAutoDone)
                                  : vq::msg::Format(vq::msg::kAutoNeedsLook, needs)));
        FAutoShown = result;
    }
    // Stamped before the view is drawn: drawing it draws the overlay, which goes when the
    // state is no longer the one stamped.
    FAutoShownFor = AutoStampNow();
    RenderView();
    FAutoLayer->update();
}

// ---------------------------------------------------------------- marks and overlay

void TForm1::MarkField(QWidget* field, const std::string& reason) {
    if (reason.empty()) return;
    const QString tip = Text(reason);
    if (field == Button1) {
        Button1->setStyleSheet(kMarkedButton);
        for (QWidget* w : std::initializer_list<QWidget*>{Button1, Panel6, Shape1})
            w->setToolTip(tip);
        FMarkedColour = Shape1->brushColor();
        return;
    }
    auto* edit = static_cast<QLineEdit*>(field);
    edit->setStyleSheet(kMarkedEdit);
    edit->setToolTip(tip);
    FMarkedFields.emplace_back(edit, edit->text());
}

void TForm1::ClearAutoMarks() {
    for (const auto& [edit, text] : FMarkedFields) {
        edit->setStyleSheet(QString());
        edit->setToolTip(QString());
    }
    FMarkedFields.clear();
    if (FMarkedColour) {
        Button1->setStyleSheet(QString());
        for (QWidget* w : std::initializer_list<QWidget*>{Button1, Panel6, Shape1})
            w->setToolTip(QString());
        FMarkedColour.reset();
    }
}

TForm1::AutoStamp TForm1::AutoStampNow() const {
    AutoStamp s;
    s.picture = FPicture.Version();
    s.region = FDoc.region;
    s.calibration = CalibrationNow();
    s.colour = Shape1->brushColor();
    s.undo = UndoSteps();
    s.redo = RedoSteps();
    s.mode = FMode;
    s.points = PointCount();
    return s;
}

void TForm1::FollowAutoState() {
    // The picking ends with any tool or command that ends tools; its buttons follow.
    const bool picking = FMode == ModeKnownPoint;
    if (KnownPointsBtn->isChecked() != picking) {
        const QSignalBlocker quiet(KnownPointsBtn);
        KnownPointsBtn->setChecked(picking);
    }
    if (KnownPoints->isChecked() != picking) {
        const QSignalBlocker quiet(KnownPoints);
        KnownPoints->setChecked(picking);
    }
    if (FAutoShown && !(AutoStampNow() == FAutoShownFor)) FAutoShown.reset();
    // A question about a window that has changed since is withdrawn: its answer no longer
    // counts at once, and it closes once the view is drawn (this may run while it is).
    if (FAsking && !(AutoStampNow() == *FAsking)) {
        FAsking.reset();
        ++FAskedSerial;
        for (const char* name : {"AutoInkDialog", "KnownPointDialog"})
            for (QDialog* d :
                 findChildren<QDialog*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly))
                QMetaObject::invokeMethod(d, &QWidget::close, Qt::QueuedConnection);
    }
    // A colour chosen since it was marked is the person's.
    if (FMarkedColour && Shape1->brushColor() != *FMarkedColour) {
        Button1->setStyleSheet(QString());
        for (QWidget* w : std::initializer_list<QWidget*>{Button1, Panel6, Shape1})
            w->setToolTip(QString());
        FMarkedColour.reset();
    }
}

void TForm1::DrawAutoLayer(QPainter& p) {
    FollowAutoState();
    if (CorrectionImage.empty()) return;
    // Picture positions onto the view as the view maps them; a column or row number stands
    // for the pixel's centre, an edge of a box for the pixel's edge.
    const double left = ScrollBar1->value(), top = ScrollBar2->value(), scale = 10.0 / FZoom;
    auto edgeX = [&](double x) { return (x - left) * scale; };
    auto edgeY = [&](double y) { return (y - top) * scale; };
    auto X = [&](double x) { return edgeX(x + 0.5); };
    auto Y = [&](double y) { return edgeY(y + 0.5); };
    QFont font = p.font();
    font.setPixelSize(12);
    p.setFont(font);
    auto label = [&p](const QPointF& at, const QString& text, const QColor& colour,
                      Qt::Alignment align) {
        const QSizeF size = p.fontMetrics().boundingRect(text).size() + QSizeF(4, 0);
        QPointF corner = at;
        if (align & Qt::AlignRight) corner.rx() -= size.width();
        if (align & Qt::AlignBottom) corner.ry() -= size.height();
        if (align & Qt::AlignVCenter) corner.ry() -= size.height() / 2;
        if (align & Qt::AlignHCenter) corner.rx() -= size.width() / 2;
        const QRectF box(corner, size);
        p.fillRect(box, kTextGround);
        p.setPen(colour);
        p.drawText(box, Qt::AlignCenter, text);
    };

    // While points are picked the region they calibrate is shown as the region drag shows it.
    if (FMode == ModeKnownPoint && HasRegion()) {
        const vq::ScanRegion r = FDoc.region.Normalised();
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(
            QRectF(QPointF(edgeX(r.xmin), edgeY(r.ymin)), QPointF(edgeX(r.xmax), edgeY(r.ymax))));
    }

    if (FAutoShown && FAutoShown->frame.found()) {
        const vq::AutoResult& r = *FAutoShown;
        const vq::FoundFrame& f = r.frame;
        p.setPen(QPen(kFrameColour, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(QPointF(X(f.left.position), Y(f.top.position)),
                          QPointF(X(f.right.position), Y(f.bottom.position))));
        const double midX = (f.left.position + f.right.position) / 2,
                     midY = (f.top.position + f.bottom.position) / 2;
        auto shown = [](const vq::AutoLabel& l) {
            return l.value ? QString::number(*l.value, 'g', 8) : Text(l.text) + QStringLiteral("?");
        };
        // Each label's tick on the side it was read beside, its box, and the value read
        // written inside the frame next to the tick.
        for (const vq::AutoLabel& l : r.x.labels) {
            const QColor c = l.kept ? kKeptColour : kDroppedColour;
            const bool below = (l.box.top + l.box.bottom) / 2.0 > midY;
            const double axis = Y(below ? f.bottom.position : f.top.position);
            p.setPen(QPen(c, 1));
            p.drawRect(QRectF(QPointF(edgeX(l.box.left), edgeY(l.box.top)),
                              QPointF(edgeX(l.box.right), edgeY(l.box.bottom))));
            p.setPen(QPen(c, 3));
            p.drawLine(QPointF(X(l.tick), axis - 7), QPointF(X(l.tick), axis + 7));
            // Left of the tick, so the X axis's first value and the Y axis's last keep
            // apart at the corner they share.
            label(QPointF(X(l.tick) - 3, below ? axis - 9 : axis + 9), shown(l), c,
                  Qt::AlignRight | (below ? Qt::AlignBottom : Qt::AlignTop));
        }
        for (const vq::AutoLabel& l : r.y.labels) {
            const QColor c = l.kept ? kKeptColour : kDroppedColour;
            const bool before = (l.box.left + l.box.right) / 2.0 < midX;
            const double axis = X(before ? f.left.position : f.right.position);
            p.setPen(QPen(c, 1));
            p.drawRect(QRectF(QPointF(edgeX(l.box.left), edgeY(l.box.top)),
                              QPointF(edgeX(l.box.right), edgeY(l.box.bottom))));
            p.setPen(QPen(c, 3));
            p.drawLine(QPointF(axis - 7, Y(l.tick)), QPointF(axis + 7, Y(l.tick)));
            label(QPointF(before ? axis + 9 : axis - 9, Y(l.tick) - 3), shown(l), c,
                  Qt::AlignBottom | (before ? Qt::AlignLeft : Qt::AlignRight));
        }
    }

    for (const vq::KnownPoint& k : FDoc.knownPoints) {
        const QPointF at(X(k.x), Y(k.y));
        for (const auto& [pen, width] : {std::pair{QColor(Qt::white), 4}, {kKnownColour, 2}}) {
            p.setPen(QPen(pen, width));
            p.drawLine(at - QPointF(6, 0), at + QPointF(6, 0));
            p.drawLine(at - QPointF(0, 6), at + QPointF(0, 6));
        }
        label(at + QPointF(6, -6),
              (k.xAxis ? QStringLiteral("X = ") : QStringLiteral("Y = ")) + Text(k.value),
              kKnownColour, Qt::AlignBottom | Qt::AlignLeft);
    }
}

// ---------------------------------------------------------------- undo and redo

void TForm1::BeforeHistoryStep(bool forward) {
    FAutoRestore.reset();
    FPickingBeforeStep = FMode == ModeKnownPoint;
    if (Busy() || !(forward ? FHistory.CanRedo() : FHistory.CanUndo())) return;
    // The state left behind is kept by the history as the controls show it.
    SyncDocument();
    const vq::Document& target = (forward ? FHistory.NextRedo() : FHistory.Newest()).document;
    for (auto it = FAutoSteps.rbegin(); it != FAutoSteps.rend(); ++it) {
        if (!SameState(forward ? it->after : it->before, target)) continue;
        // The way back from the state reached is to the state left now.
        (forward ? it->before : it->after) = FDoc;
        FAutoRestore = target;
        FAutoRestoreSteps = UndoSteps() + (forward ? 1 : -1);
        return;
    }
}

void TForm1::AfterHistoryStep() {
    // The history ends every tool; a point taken back is picked again at once, so the
    // picking goes on.
    if (FPickingBeforeStep && FMode == ModeRegion && HasRegion() && !Busy()) {
        FMode = ModeKnownPoint;
        StatusBar1->setPanelText(0, QString::fromUtf8(vq::msg::kKnownPicking));
        RenderView();
    }
    FPickingBeforeStep = false;
    if (!FAutoRestore) {
        FollowAutoState();
        return;
    }
    const vq::Document d = std::move(*FAutoRestore);
    FAutoRestore.reset();
    // A step that could not be made (no memory for the picture) brings nothing back.
    if (UndoSteps() != FAutoRestoreSteps) return;
    FDoc.calibration = d.calibration;
    FDoc.knownPoints = d.knownPoints;
    // Of the curve's settings the set-up changes the colour only; the rest stay as shown.
    vq::CurveSettings settings = vq::CurveSettingsOf(CurrentSettings().scan);
    settings.colour = d.curve().settings.colour;
    FDoc.curve().settings = settings;
    ShowDocumentSettings();
    RenderView();
    FollowAutoState();
}

// ---------------------------------------------------------------- known points

void TForm1::KnownPointsClick() {
    if (FMode == ModeKnownPoint) {
        LeaveKnownPoints();
        return;
    }
    if (Busy() || !PictureOpened() || CorrectionImage.empty()) {
        FollowAutoState();
        return;
    }
    // The points calibrate the axes over the region, so there must be one.
    if (!HasRegion()) {
        FollowAutoState();
        vq::ui::hooks().messageBox(this, QString::fromUtf8(vq::msg::kAppTitle),
                                   QString::fromUtf8(vq::msg::kNoRegion),
                                   vq::ui::BoxIcon::Information);
        return;
    }
    if (Mode() != ModeRegion) EndTool();
    FMode = ModeKnownPoint;
    FDragging = false;
    FPressPending = false;
    StatusBar1->setPanelText(0, QString::fromUtf8(vq::msg::kKnownPicking));
    RenderView();
    FollowAutoState();
}

void TForm1::LeaveKnownPoints() {
    if (FMode != ModeKnownPoint) return;
    if (StatusBar1->panelText(0) == QString::fromUtf8(vq::msg::kKnownPicking))
        StatusBar1->setPanelText(0, QString());
    EndTool();
    FollowAutoState();
}

void TForm1::KnownPointClickAt(int X, int Y) {
    if (Busy() || FMode != ModeKnownPoint || CorrectionImage.empty()) return;
    int x, y;
    ViewToImage(X, Y, x, y);
    if (x < 0 || y < 0 || x >= CorrectionImage.width() || y >= CorrectionImage.height()) return;
    // The axis offered is that of the region's side nearest the point (a tick on the bottom
    // axis gives an X value), else the one chosen last.
    bool xAxis = FLastKnownX;
    if (HasRegion()) {
        const vq::ScanRegion r = FDoc.region.Normalised();
        const int across = std::min(std::abs(y - r.ymin), std::abs(y - r.ymax));
        const int down = std::min(std::abs(x - r.xmin), std::abs(x - r.xmax));
        if (across != down) xAxis = across < down;
    }
    const int asked = AskingBegins();
    AutoHooks().knownPoint(
        this, x, y, xAxis, [this, x, y, asked](bool xAxis, const QString& value) {
            Guarded([&] {
                if (!AnswerCounts(asked) || FMode != ModeKnownPoint) return;
                FLastKnownX = xAxis;
                AddKnownPoint({xAxis, static_cast<double>(x), static_cast<double>(y),
                               value.trimmed().toStdString()});
            });
        });
}

void TForm1::AddKnownPoint(const vq::KnownPoint& point) {
    if (Busy() || CorrectionImage.empty()) return;
    // A value that is no number is refused at once rather than kept to spoil its axis.
    const std::optional<double> value = vq::TryStrToFloat(point.value);
    if (!value || !std::isfinite(*value))
        throw std::runtime_error(vq::msg::Format(vq::msg::kKnownBadValue, point.value));
    PushAutoUndo();
    FDoc.knownPoints.push_back(point);
    const vq::AutoResult result = vq::CalibrateFromKnownPoints(FDoc);
    vq::ApplyAutoSetup(FDoc, result, -1);
    ShowDocumentSettings();
    RecordAutoStep();
    ShowAutoOutcome(result, true);
    // Still picking: the status bar says what the last point did, the buttons stay down.
    FollowAutoState();
}

void TForm1::ClearKnownPointsClick() {
    if (Busy() || FDoc.knownPoints.empty()) return;
    PushAutoUndo();
    FDoc.knownPoints.clear();
    RecordAutoStep();
    RenderView();
}

// ---------------------------------------------------------------- templates

void TForm1::AutoTemplateClick() {
    if (Busy() || !PictureOpened()) return;
    const QString path =
        vq::ui::hooks().openFile(this, vq::ui::ProjectFilter(), DialogFolder(), QString());
    if (path.isEmpty()) return;
    RememberFolder(path);
    AutoTemplateFile(path);
}

void TForm1::AutoTemplateFile(const QString& path) {
    if (Busy() || !PictureOpened() || CorrectionImage.empty()) return;
    vq::Project project;
    {
        LongOperation busy(this);
        project = vq::ReadProject(path.toStdString());
    }
    if (Mode() != ModeRegion) EndTool();
    const vq::Document& tmpl = project.document;
    // The template's corrections are made on a copy, by their parameters, after those this
    // picture has had: a template that does not fit leaves the picture as it was.
    std::optional<vq::Image> corrected;
    vq::AutoResult result;
    vq::FoundFrame tmplFrame;
    {
        LongOperation busy(this, vq::msg::kStatusAuto, 100);
        if (!tmpl.corrections.empty()) {
            corrected = FPicture.CopyOf(CorrectionImage);
            vq::RowHooks hooks;
            hooks.beforeRow = [this] { ProcessMessages(); };
            for (const vq::CorrectionStep& step : tmpl.corrections)
                vq::ApplyCorrection(step, *corrected, hooks);
        }
        result = ReadChart(corrected ? *corrected : CorrectionImage);
        tmplFrame = vq::FindFrame(project.corrected);
    }
    SyncDocument();
    vq::Document mapped = FDoc;
    const vq::TemplateMapping m = vq::MapTemplate(tmpl, tmplFrame, result.frame, mapped);
    if (!m.ok) throw std::runtime_error(vq::msg::Format(vq::msg::kAutoTemplateRefused, m.reason));
    PushAutoUndo();
    if (corrected) {
        FPicture.Replace(std::move(*corrected));
        WorkingImageChanged();
        bool turned = false;
        for (const vq::CorrectionStep& step : tmpl.corrections) {
            mapped.corrections.push_back(step);
            turned = turned || step.kind == vq::CorrectionStep::Kind::Rotate ||
                     step.kind == vq::CorrectionStep::Kind::Level;
        }
        // As after a rotation by hand: the points keep their values, not their places.
        if (turned && PointCount() > 0) {
            mapped.curve().beforeCorrection = true;
            mapped.curve().scanned = false;
        }
    }
    FDoc = std::move(mapped);
    ShowDocumentSettings();
    RecordAutoStep();
    ClearAutoMarks();
    // The frame found is shown; the labels read here did not make the calibration.
    result.x.labels.clear();
    result.y.labels.clear();
    FAutoShown = std::move(result);
    StatusBar1->setPanelText(
        0, Text(vq::msg::Format(vq::msg::kAutoTemplateDone,
                                QString::number(m.residual, 'f', 1).toStdString())));
    FAutoShownFor = AutoStampNow();
    RenderView();
    RenderOverview();
    FAutoLayer->update();
}
