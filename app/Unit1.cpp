// Construction of the main window: every control with its designed values.
#include "app/Unit1.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenuBar>
#include <QScrollArea>
#include <QSplitter>
#include <QTabBar>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs/Unit2.h"
#include "dialogs/Unit3.h"
#include "dialogs/Unit4.h"
#include "dialogs/Unit5.h"
#include "platform/EditShortcuts.h"
#include "platform/PlotView.h"
#include "platform/QtGlyphs.h"

// Set by CreateWindows and cleared by DestroyWindows. main and its start-up timer reach the window
// through this pointer.
TForm1* Form1 = nullptr;

namespace {

// Gives the object a name that matches its member's name and returns the same pointer with its own
// type. That lets a new expression be created, named and assigned in a single step.
template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QLabel* label(const QString& text, QWidget* parent, const char* name) {
    return named(new QLabel(text, parent), name);
}

// Every plain edit box gets the same fixed height of 20 pixels.
QLineEdit* edit(const QString& text, QWidget* parent, const char* name) {
    auto* e = named(new QLineEdit(text, parent), name);
    e->setFixedHeight(20);
    return e;
}

// An up-down whose range is the one its setting is held within; its position is set
// from the designed settings once every control exists.
vq::ui::TUpDown* upDown(QLineEdit* buddy, vq::SettingId setting, int step, QWidget* parent,
                        const char* name) {
    // The up-down's range comes from the setting's key, so it cannot step past what that setting
    // accepts. It starts at the minimum until the constructor applies the designed settings.
    const vq::SettingKey& k = vq::Setting(setting);
    return named(new vq::ui::TUpDown(buddy, k.min, k.max, step, k.min, parent), name);
}

// A label above an edit with its up-down: the labelled edit of the scan and paint settings.
QWidget* labeledEdit(const QString& caption, QLineEdit*& edit_, vq::ui::TUpDown*& updown,
                     const char* editName, const char* upDownName, vq::SettingId setting, int step,
                     QWidget* parent) {
    // Both out-parameters are written, so the caller's members point at the new edit and up-down.
    // The label is named after the edit, for example "LabeledEdit1Label".
    auto* box = new QWidget(parent);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(1);
    auto* l = new QLabel(caption, box);
    l->setObjectName(QString::fromLatin1(editName) + QStringLiteral("Label"));
    v->addWidget(l);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    edit_ = edit(QString(), box, editName);
    edit_->setFixedWidth(64);
    updown = upDown(edit_, setting, step, box, upDownName);
    row->addWidget(edit_);
    row->addWidget(updown);
    // The stretch keeps the edit and its up-down together at the left edge, however wide the box
    // is.
    row->addStretch();
    v->addLayout(row);
    return box;
}

}  // namespace

// The steps run in this order: menus, toolbar, central area, tabs, status bar, designed values,
// and only then the handlers.
TForm1::TForm1(QWidget* owner) : QMainWindow(owner) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Velquor"));
    setWindowIcon(vq::ui::ProgramIcon());
    const vq::Settings designed = vq::DesignedSettings();
    resize(designed.places.mainWidth, designed.places.mainHeight);

    // BuildMenus must run before BuildDataTab, which adds the DeletePoints action to the table.
    BuildMenus();
    BuildToolBar();
    // A picture dropped from a file manager opens as the open command opens it.
    setAcceptDrops(true);

    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* work = new QHBoxLayout;
    work->setContentsMargins(0, 0, 0, 0);
    work->setSpacing(0);
    outer->addLayout(work, 1);

    // This width is a floor; it is raised further down once the tab captions exist.
    PageControl1 = named(new QTabWidget(central), "PageControl1");
    PageControl1->setFixedWidth(233);
    PageControl1->setUsesScrollButtons(false);
    // The three pages have no parent yet; a scroll area or the tab widget takes them over when
    // they are added.
    TabSheet1 = named(new QWidget, "TabSheet1");
    TabSheet2 = named(new QWidget, "TabSheet2");
    TabSheet3 = named(new QWidget, "TabSheet3");
    // The settings pages scroll when the window is lower than their contents, so the
    // window can take any stored height.
    auto scrolled = [](QWidget* page) {
        // The area has no parent until addTab takes it. Because it is resizable, the page matches
        // the area's width, and with the horizontal bar off only vertical scrolling remains.
        auto* area = new QScrollArea;
        area->setWidget(page);
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        return area;
    };
    PageControl1->addTab(scrolled(TabSheet1), QStringLiteral("スキャン設定"));
    PageControl1->addTab(scrolled(TabSheet2), QStringLiteral("画像補正"));
    // The data page is not wrapped in a scroll area, because its splitter fills the page at any
    // height.
    PageControl1->addTab(TabSheet3, QStringLiteral("数値データ"));
    PageControl1->setCurrentIndex(0);
    // Wide enough for the three tab captions in the font in use.
    PageControl1->setFixedWidth(std::max(233, PageControl1->tabBar()->sizeHint().width() + 4));
    work->addWidget(PageControl1);

    Panel3 = named(new QFrame(central), "Panel3");
    Panel3->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel3->setLineWidth(2);
    auto* p3 = new QVBoxLayout(Panel3);
    p3->setContentsMargins(0, 0, 0, 0);
    Panel1 = named(new vq::ui::TPanel(Panel3), "Panel1");
    p3->addWidget(Panel1);
    // Stretch factor 1 gives the picture frame all the width the settings tabs leave over.
    work->addWidget(Panel3, 1);

    MainImage = named(new vq::ui::TImage(Panel1), "MainImage");
    MainImage->setCursor(Qt::CrossCursor);
    // A click on the picture takes the focus from an edit box, so the keys go to the
    // window's commands (Del deletes the selected points) rather than the box.
    MainImage->setFocusPolicy(Qt::ClickFocus);
    ScrollBar1 = named(new QScrollBar(Qt::Horizontal, Panel1), "ScrollBar1");
    ScrollBar2 = named(new QScrollBar(Qt::Vertical, Panel1), "ScrollBar2");
    // Both bars start with a range of 0 to 100.
    for (QScrollBar* bar : {ScrollBar1, ScrollBar2}) {
        bar->setRange(0, 100);
        bar->setPageStep(10);
        bar->setSingleStep(1);
    }
    ScrollBar1->setFixedHeight(17);
    ScrollBar2->setFixedWidth(17);
    // The 17 × 17 square matches the thickness of both bars.
    Panel2 = named(new QFrame(Panel1), "Panel2");
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel2->setFixedSize(17, 17);

    BuildScanTab();
    BuildCorrectionTab();
    BuildDataTab();

    // The fourth panel, taking the rest of the bar, shows the pointer's place.
    StatusBar1 = named(new vq::ui::TStatusBar({200, 400, 50, 0}, central), "StatusBar1");
    // The height has to be fixed before the progress bar below takes its geometry from it.
    StatusBar1->setFixedHeight(19);
    outer->addWidget(StatusBar1);
    setCentralWidget(central);

    // Constructor steps.
    FZoom = 10;
    FProgressBar = named(new QProgressBar(StatusBar1), "FProgressBar");
    // Its height is 19 − 3 = 16. Read as panel widths, {200, 400, …} place the second panel at x
    // 200 to 600, and this bar spans x 203 to 599 inside it.
    FProgressBar->setGeometry(203, 2, 396, StatusBar1->height() - 3);
    FProgressBar->setRange(0, 100);
    FProgressBar->setValue(0);
    FProgressBar->setTextVisible(false);
    // The table exists only after BuildDataTab, so its column captions are written here.
    StringGrid1->setCells(1, 0, QStringLiteral("X"));
    StringGrid1->setCells(2, 0, QStringLiteral("Y"));
    // The region starts with all four sides at zero.
    FDoc.region.bottom = FDoc.region.right = FDoc.region.top = FDoc.region.left = 0;
    // The controls take their designed values before any handler is connected.
    ApplyScanSettings(designed.scan);
    ApplyCorrectionSettings(designed.correction);
    ConnectAutoHistory();
    ConnectHandlers();
    ConnectLogAndJcamp();
    ConnectAutoHandlers();
    UpdateRecentMenu();
    // Created after every control exists, because it acts on the whole window.
    FShortcutKeeper = new vq::ui::WindowShortcutsOverEdits(this);
    // There is no picture yet, so the commands that need one start disabled.
    SetPictureCommandsEnabled(false);
    // The two click handlers are run once by hand, because the values they depend on were set
    // before any handler was connected.
    CheckBox1Click();
    RadioGroup3Click();
}

TForm1::~TForm1() {
    // findChild returns null when there is no such direct child, and deleting null does nothing.
    delete findChild<QObject*>(QStringLiteral("AutoEventWatch"), Qt::FindDirectChildrenOnly);
    DisconnectRegionHandlers();
    FormDestroy();
    // The help window is deleted here explicitly, after FormDestroy.
    delete FHelpWindow;
}

void TForm1::BuildMenus() {
    File = named(menuBar()->addMenu(QStringLiteral("ファイル(&F)")), "File");
    Open = named(File->addAction(QStringLiteral("開く(&O)")), "Open");
    Open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    Paste = named(File->addAction(QStringLiteral("貼り付け(&P)")), "Paste");
    Paste->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    // The separators are named as well, so they can be found by name like the actions.
    ProjectSeparator = named(File->addSeparator(), "ProjectSeparator");
    OpenProject = named(File->addAction(QStringLiteral("プロジェクトを開く(&R)")), "OpenProject");
    OpenProject->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    SaveProject = named(File->addAction(QStringLiteral("プロジェクトを保存(&V)")), "SaveProject");
    SaveProject->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    // Ctrl+Shift+S has long saved the picture.
    SaveProjectAs = named(File->addAction(QStringLiteral("名前を付けてプロジェクトを保存(&A)")),
                          "SaveProjectAs");
    // Save-as uses Ctrl+Alt+S because Ctrl+Shift+S is taken by SaveImage below.
    SaveProjectAs->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
    ApplyTemplate =
        named(File->addAction(QStringLiteral("プロジェクトを雛形として適用(&T)")), "ApplyTemplate");
    ApplyTemplate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    AutoTemplate =
        named(File->addAction(QStringLiteral("雛形を当てはめて自動設定(&M)")), "AutoTemplate");
    File->addSeparator();
    Export = named(File->addAction(QStringLiteral("数値化データ保存(&E)")), "Export");
    Export->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    SaveJcamp = named(File->addAction(QStringLiteral("JCAMP-DX 形式で保存(&J)")), "SaveJcamp");
    SaveImage = named(File->addAction(QStringLiteral("画像を保存(&S)")), "SaveImage");
    SaveImage->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    RecentSeparator = named(File->addSeparator(), "RecentSeparator");
    // Each slot starts with empty text and is named Recent1, Recent2 and so on. UpdateRecentMenu
    // fills their text later in the constructor.
    for (int i = 0; i < kRecentFiles; ++i) {
        RecentActions[static_cast<std::size_t>(i)] =
            named(File->addAction(QString()), QStringLiteral("Recent%1").arg(i + 1).toLatin1().constData());
    }
    ClearRecent = named(File->addAction(QStringLiteral("履歴を消去(&C)")), "ClearRecent");
    N1 = named(File->addSeparator(), "N1");
    // End is the action that the toolbar's end button stands beside.
    End = named(File->addAction(QStringLiteral("終了(&E)")), "End");
    End->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    View = named(menuBar()->addMenu(QStringLiteral("表示(&V)")), "View");
    Undo = named(View->addAction(QStringLiteral("元に戻す (&U)")), "Undo");
    Undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    Redo = named(View->addAction(QStringLiteral("やり直し (&R)")), "Redo");
    // Redo answers to both Ctrl+Y and Ctrl+Shift+Z.
    Redo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    // Beside 元に戻す, which takes a deletion back. Del works wherever the window has the
    // focus except in an edit box, which keeps Del for its text.
    DeletePoints = named(View->addAction(QStringLiteral("選択点を削除(&D)")), "DeletePoints");
    DeletePoints->setShortcut(QKeySequence(Qt::Key_Delete));
    // DeletePoints starts disabled because nothing is selected yet.
    DeletePoints->setEnabled(false);
    N3 = named(View->addSeparator(), "N3");
    ZoomIn = named(View->addAction(QStringLiteral("拡大(&I)")), "ZoomIn");
    ZoomIn->setShortcut(QKeySequence(Qt::Key_F8));
    ZoomOut = named(View->addAction(QStringLiteral("縮小(&O)")), "ZoomOut");
    ZoomOut->setShortcut(QKeySequence(Qt::Key_F7));
    ZoomFit = named(View->addAction(QStringLiteral("画面に合わせる(&W)")), "ZoomFit");
    ZoomFit->setShortcut(QKeySequence(Qt::Key_F6));
    N6 = named(View->addSeparator(), "N6");
    ShowPoints = named(View->addAction(QStringLiteral("検出点を表示(&P)")), "ShowPoints");
    ShowPoints->setCheckable(true);
    // Detected points are shown by default; the grid lines start hidden.
    ShowPoints->setChecked(true);
    ShowGrid = named(View->addAction(QStringLiteral("目盛り線を表示(&G)")), "ShowGrid");
    ShowGrid->setCheckable(true);

    Analysis = named(menuBar()->addMenu(QStringLiteral("解析(&A)")), "Analysis");
    StartScan = named(Analysis->addAction(QStringLiteral("スキャン開始(&S)")), "StartScan");
    StartScan->setShortcut(QKeySequence(Qt::Key_F5));
    ClearRegion = named(Analysis->addAction(QStringLiteral("範囲をクリア(&C)")), "ClearRegion");
    AutoSetup = named(Analysis->addAction(QStringLiteral("自動設定(&A)")), "AutoSetup");
    AutoSetup->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    KnownPoints = named(Analysis->addAction(QStringLiteral("既知の点で校正(&K)")), "KnownPoints");
    KnownPoints->setCheckable(true);
    ClearKnownPoints =
        named(Analysis->addAction(QStringLiteral("既知の点をクリア(&L)")), "ClearKnownPoints");
    N5 = named(Analysis->addSeparator(), "N5");
    Leveling = named(Analysis->addAction(QStringLiteral("水平補正実行(&H)")), "Leveling");
    Rotate = named(Analysis->addAction(QStringLiteral("回転処理実行(&R)")), "Rotate");
    Median = named(Analysis->addAction(QStringLiteral("メディアンフィルタ処理実行(&M)")), "Median");
    Grayscale = named(Analysis->addAction(QStringLiteral("グレースケール化実行(&G)")), "Grayscale");
    Binarization = named(Analysis->addAction(QStringLiteral("２値化処理実行(&B)")), "Binarization");

    H1 = named(menuBar()->addMenu(QStringLiteral("ヘルプ(&H)")), "H1");
    H2 = named(H1->addAction(QStringLiteral("ヘルプ(&H)")), "H2");
    H2->setShortcut(QKeySequence(Qt::Key_F1));
    V1 = named(H1->addAction(QStringLiteral("バージョン情報(&V)")), "V1");
    // Shortcuts work while the window has focus anywhere, also in a tool dialog on top.
    for (QAction* a : {Open, Export, End, Undo, Redo, ZoomIn, ZoomOut, ZoomFit, StartScan, H2})
        a->setShortcutContext(Qt::ApplicationShortcut);
}

void TForm1::BuildToolBar() {
    // The toolbar is fixed in place and only 29 pixels high, sized for 16-pixel icons.
    ToolBar1 = named(addToolBar(QStringLiteral("ToolBar1")), "ToolBar1");
    ToolBar1->setMovable(false);
    ToolBar1->setFixedHeight(29);
    ToolBar1->setIconSize(QSize(16, 16));
    using vq::ui::Glyph;
    // Every toolbar button is raised only under the pointer and has the same 23 × 22 size.
    auto button = [this](const char* name, Glyph glyph, const QString& hint) {
        auto* b = named(new QToolButton(ToolBar1), name);
        b->setIcon(vq::ui::GlyphIcon(glyph));
        b->setToolTip(hint);
        b->setAutoRaise(true);
        b->setFixedSize(23, 22);
        return b;
    };
    ToolBar1->addSeparator();
    ToolButton1 = button("ToolButton1", Glyph::Open, QStringLiteral("ファイルを開く"));
    ToolBar1->addWidget(ToolButton1);
    ToolBar1->addSeparator();
    ToolButton4 = button("ToolButton4", Glyph::End, QStringLiteral("終了"));
    ToolBar1->addWidget(ToolButton4);
    ToolBar1->addSeparator();
    UndoBtn = button("UndoBtn", Glyph::Undo, QStringLiteral("元に戻す"));
    ToolBar1->addWidget(UndoBtn);
    // Undo and Redo start disabled because there is no history yet.
    UndoBtn->setEnabled(false);
    RedoBtn = button("RedoBtn", Glyph::Redo, QStringLiteral("やり直し"));
    ToolBar1->addWidget(RedoBtn);
    RedoBtn->setEnabled(false);
    ToolBar1->addSeparator();
    ToolButton2 = button("ToolButton2", Glyph::ZoomIn, QStringLiteral("拡大"));
    ToolBar1->addWidget(ToolButton2);
    ToolButton3 = button("ToolButton3", Glyph::ZoomOut, QStringLiteral("縮小"));
    ToolBar1->addWidget(ToolButton3);
    ToolButtonFit = button("ToolButtonFit", Glyph::Fit, QStringLiteral("画面に合わせる"));
    ToolBar1->addWidget(ToolButtonFit);
    ToolBar1->addSeparator();
    ToolButton7 = button("ToolButton7", Glyph::Scan, QStringLiteral("スキャン開始"));
    ToolBar1->addWidget(ToolButton7);
}

void TForm1::BuildScanTab() {
    auto* v = new QVBoxLayout(TabSheet1);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(4);

    // The overview image sits 2 pixels inside the frame on each side: 203 − 4 = 199 and 131 − 4 =
    // 127.
    Panel4 = named(new QFrame(TabSheet1), "Panel4");
    Panel4->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel4->setFixedSize(203, 131);
    OverviewImage = named(new vq::ui::TImage(Panel4), "OverviewImage");
    OverviewImage->setGeometry(2, 2, 199, 127);
    // The picture buffer is sized to the widget and starts white.
    OverviewImage->picture.resize(199, 127);
    OverviewImage->picture.fill(255, 255, 255);
    v->addWidget(Panel4, 0, Qt::AlignHCenter);

    GroupBox2 = named(new QGroupBox(QStringLiteral("スキャン設定"), TabSheet1), "GroupBox2");
    auto* g2 = new QGridLayout(GroupBox2);
    g2->setContentsMargins(6, 4, 6, 4);
    g2->setVerticalSpacing(2);
    // The divide count steps by 10; the colour error steps by 1.
    g2->addWidget(labeledEdit(QStringLiteral("分割数"), LabeledEdit1, UpDown1, "LabeledEdit1",
                              "UpDown1", vq::SettingId::Divide, 10, GroupBox2),
                  0, 0);
    g2->addWidget(labeledEdit(QStringLiteral("色調誤差"), LabeledEdit2, UpDown2, "LabeledEdit2",
                              "UpDown2", vq::SettingId::ErrColor, 1, GroupBox2),
                  1, 0);
    RadioGroup1 = named(new vq::ui::TRadioGroup(QStringLiteral("認識位置"),
                                                {QStringLiteral("上端"), QStringLiteral("中間"),
                                                 QStringLiteral("下端")},
                                                1, GroupBox2),
                        "RadioGroup1");
    // The radio group spans the two rows of labelled edits beside it.
    g2->addWidget(RadioGroup1, 0, 1, 2, 1);
    auto* colourRow = new QHBoxLayout;
    Panel6 = named(new QFrame(GroupBox2), "Panel6");
    Panel6->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel6->setFixedSize(56, 26);
    Shape1 = named(new vq::ui::TShape(Panel6), "Shape1");
    Shape1->setGeometry(2, 2, 52, 22);
    Button1 = named(new QPushButton(QStringLiteral("グラフ色の選択"), GroupBox2), "Button1");
    colourRow->addWidget(Panel6);
    colourRow->addWidget(Button1);
    g2->addLayout(colourRow, 2, 0, 1, 2);
    RadioGroup4 = named(new vq::ui::TRadioGroup(QStringLiteral("抽出方法"),
                                                {QStringLiteral("最初の線"), QStringLiteral("曲線追跡")},
                                                0, GroupBox2),
                        "RadioGroup4");
    RadioGroup4->setToolTip(
        QStringLiteral("最初の線: 各列で上から最初に見つかった線を読みます。\n"
                       "曲線追跡: 列から列へつながる曲線をたどり、ごみ・文字・枠線を除いて読みます。"));
    g2->addWidget(RadioGroup4, 3, 0, 1, 2);
    v->addWidget(GroupBox2);

    GroupBox1 = named(new QGroupBox(QStringLiteral("軸の値範囲設定"), TabSheet1), "GroupBox1");
    auto* g1 = new QGridLayout(GroupBox1);
    g1->setContentsMargins(6, 4, 6, 4);
    g1->setVerticalSpacing(2);
    // The mode check box spans all four columns of the axis grid.
    CheckBox1 = named(new QCheckBox(QStringLiteral("IRスペクトルモード"), GroupBox1), "CheckBox1");
    g1->addWidget(CheckBox1, 0, 0, 1, 4);
    Label4 = label(QStringLiteral("左端値"), GroupBox1, "Label4");
    Label1 = label(QStringLiteral("中間値"), GroupBox1, "Label1");
    Label5 = label(QStringLiteral("右端値"), GroupBox1, "Label5");
    // 対数 above each axis's label, beside its values.
    CheckBoxXLog = named(new QCheckBox(QStringLiteral("対数"), GroupBox1), "CheckBoxXLog");
    CheckBoxXLog->setToolTip(QStringLiteral("X 軸を対数目盛りにする (左端値と右端値は正の数)"));
    g1->addWidget(CheckBoxXLog, 1, 0);
    g1->addWidget(Label4, 1, 1);
    g1->addWidget(Label1, 1, 2);
    g1->addWidget(Label5, 1, 3);
    Label2 = label(QStringLiteral("X軸："), GroupBox1, "Label2");
    Edit1 = edit(QString(), GroupBox1, "Edit1");
    Edit5 = edit(QString(), GroupBox1, "Edit5");
    Edit2 = edit(QString(), GroupBox1, "Edit2");
    g1->addWidget(Label2, 2, 0);
    g1->addWidget(Edit1, 2, 1);
    g1->addWidget(Edit5, 2, 2);
    g1->addWidget(Edit2, 2, 3);
    Label8 = label(QStringLiteral("スケール分割位置"), GroupBox1, "Label8");
    g1->addWidget(Label8, 3, 0, 1, 4);
    // A range of 0 to 1000 with a tick every 100 draws 10 intervals under the slider.
    TrackBar1 = named(new QSlider(Qt::Horizontal, GroupBox1), "TrackBar1");
    TrackBar1->setRange(0, 1000);
    TrackBar1->setTickInterval(100);
    TrackBar1->setTickPosition(QSlider::TicksBelow);
    g1->addWidget(TrackBar1, 4, 0, 1, 3);
    // The edit takes the fourth column, beside the slider's three.
    SplitEdit = edit(QString(), GroupBox1, "SplitEdit");
    SplitEdit->setToolTip(QStringLiteral("分割位置 (画像の列)"));
    g1->addWidget(SplitEdit, 4, 3);
    Label6 = label(QStringLiteral("下端値"), GroupBox1, "Label6");
    Label7 = label(QStringLiteral("上端値"), GroupBox1, "Label7");
    CheckBoxYLog = named(new QCheckBox(QStringLiteral("対数"), GroupBox1), "CheckBoxYLog");
    CheckBoxYLog->setToolTip(QStringLiteral("Y 軸を対数目盛りにする (下端値と上端値は正の数)"));
    g1->addWidget(CheckBoxYLog, 5, 0);
    g1->addWidget(Label6, 5, 1);
    g1->addWidget(Label7, 5, 2);
    Label3 = label(QStringLiteral("Y軸："), GroupBox1, "Label3");
    Edit3 = edit(QString(), GroupBox1, "Edit3");
    Edit4 = edit(QString(), GroupBox1, "Edit4");
    g1->addWidget(Label3, 6, 0);
    g1->addWidget(Edit3, 6, 1);
    g1->addWidget(Edit4, 6, 2);
    v->addWidget(GroupBox1);

    AutoGroup = named(new QGroupBox(QStringLiteral("自動設定"), TabSheet1), "AutoGroup");
    auto* ag = new QGridLayout(AutoGroup);
    ag->setContentsMargins(6, 4, 6, 4);
    ag->setVerticalSpacing(2);
    AutoSetupBtn = named(new QPushButton(QStringLiteral("自動設定"), AutoGroup), "AutoSetupBtn");
    AutoSetupBtn->setToolTip(
        QStringLiteral("グラフの枠、目盛りの数値と線の色を画像から読み取ります (Ctrl+Shift+A)"));
    ag->addWidget(AutoSetupBtn, 0, 0, 1, 2);
    KnownPointsBtn =
        named(new QPushButton(QStringLiteral("既知の点で校正"), AutoGroup), "KnownPointsBtn");
    KnownPointsBtn->setCheckable(true);
    KnownPointsBtn->setToolTip(
        QStringLiteral("値のわかる点を画像上でクリックして軸を校正します (Esc で終了)"));
    ClearKnownPointsBtn =
        named(new QPushButton(QStringLiteral("点をクリア"), AutoGroup), "ClearKnownPointsBtn");
    ClearKnownPointsBtn->setToolTip(QStringLiteral("既知の点をすべて消去します"));
    ag->addWidget(KnownPointsBtn, 1, 0);
    ag->addWidget(ClearKnownPointsBtn, 1, 1);
    v->addWidget(AutoGroup);

    RegionGroup = named(new QGroupBox(QStringLiteral("スキャン範囲 (ピクセル)"), TabSheet1), "RegionGroup");
    auto* rg = new QGridLayout(RegionGroup);
    rg->setContentsMargins(6, 4, 6, 4);
    rg->setVerticalSpacing(2);
    // Each entry holds a reference to a member pointer, so the loop below assigns the four region
    // edit members.
    const struct {
        const char* caption;
        QLineEdit*& edit;
        const char* name;
        int row, column;
    } sides[] = {{"左", RegionLeftEdit, "RegionLeftEdit", 0, 0},
                 {"上", RegionTopEdit, "RegionTopEdit", 0, 2},
                 {"右", RegionRightEdit, "RegionRightEdit", 1, 0},
                 {"下", RegionBottomEdit, "RegionBottomEdit", 1, 2}};
    for (const auto& side : sides) {
        // The captions are UTF-8 character literals, so they are decoded with fromUtf8.
        rg->addWidget(new QLabel(QString::fromUtf8(side.caption), RegionGroup), side.row,
                      side.column);
        side.edit = edit(QString(), RegionGroup, side.name);
        rg->addWidget(side.edit, side.row, side.column + 1);
    }
    ClearRegionBtn =
        named(new QPushButton(QStringLiteral("範囲をクリア"), RegionGroup), "ClearRegionBtn");
    // The clear button spans all four columns, under both pairs of label and edit.
    rg->addWidget(ClearRegionBtn, 2, 0, 1, 4);
    v->addWidget(RegionGroup);
    // The stretch keeps the groups packed at the top of the page.
    v->addStretch();
}

void TForm1::BuildCorrectionTab() {
    auto* v = new QVBoxLayout(TabSheet2);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(3);
    // Each correction group is owned by the second tab.
    auto group = [this](const char* name, const QString& caption) {
        auto* g = named(new QGroupBox(caption, TabSheet2), name);
        return g;
    };

    GroupBox4 = group("GroupBox4", QStringLiteral("水平化補正処理"));
    auto* l4 = new QVBoxLayout(GroupBox4);
    l4->setContentsMargins(6, 2, 6, 4);
    BitBtn1 = named(new QPushButton(QStringLiteral("水平補正実行"), GroupBox4), "BitBtn1");
    l4->addWidget(BitBtn1);
    v->addWidget(GroupBox4);

    GroupBox3 = group("GroupBox3", QStringLiteral("画像回転処理"));
    auto* l3 = new QGridLayout(GroupBox3);
    l3->setContentsMargins(6, 2, 6, 4);
    RadioGroup3 = named(new vq::ui::TRadioGroup(QStringLiteral("回転角度"),
                                                {QStringLiteral("90°"), QStringLiteral("180°"),
                                                 QStringLiteral("任意角度")},
                                                0, GroupBox3),
                        "RadioGroup3");
    l3->addWidget(RadioGroup3, 0, 0, 2, 1);
    auto* angleRow = new QHBoxLayout;
    angleRow->setSpacing(0);
    // The angle edit starts at "0" until the designed values are applied.
    Edit6 = edit(QStringLiteral("0"), GroupBox3, "Edit6");
    Edit6->setFixedWidth(40);
    // The angle's up-down takes its range from the optional rotation setting.
    UpDown3 = upDown(Edit6, vq::SettingId::RotationOptional, 1, GroupBox3, "UpDown3");
    angleRow->addWidget(Edit6);
    angleRow->addWidget(UpDown3);
    // The angle row sits at the bottom of the second row, beside the rotation angle group.
    l3->addLayout(angleRow, 1, 1, Qt::AlignBottom);
    RadioGroup2 = named(new vq::ui::TRadioGroup(QStringLiteral("回転方向"),
                                                {QStringLiteral("右回り"), QStringLiteral("左回り")},
                                                0, GroupBox3),
                        "RadioGroup2");
    l3->addWidget(RadioGroup2, 2, 0, 1, 2);
    BitBtn2 = named(new QPushButton(QStringLiteral("回転実行"), GroupBox3), "BitBtn2");
    l3->addWidget(BitBtn2, 3, 0, 1, 2);
    v->addWidget(GroupBox3);

    GroupBox5 = group("GroupBox5", QStringLiteral("メディアンフィルタ処理"));
    auto* l5 = new QVBoxLayout(GroupBox5);
    l5->setContentsMargins(6, 2, 6, 4);
    BitBtn3 = named(new QPushButton(QStringLiteral("メディアンフィルタ処理実行"), GroupBox5), "BitBtn3");
    l5->addWidget(BitBtn3);
    v->addWidget(GroupBox5);

    GroupBox7 = group("GroupBox7", QStringLiteral("グレースケール化処理"));
    auto* l7 = new QVBoxLayout(GroupBox7);
    l7->setContentsMargins(6, 2, 6, 4);
    BitBtn5 = named(new QPushButton(QStringLiteral("グレースケール化実行"), GroupBox7), "BitBtn5");
    l7->addWidget(BitBtn5);
    v->addWidget(GroupBox7);

    GroupBox6 = group("GroupBox6", QStringLiteral("２値化処理"));
    auto* l6 = new QHBoxLayout(GroupBox6);
    l6->setContentsMargins(6, 2, 6, 4);
    Label9 = label(QStringLiteral("閾値"), GroupBox6, "Label9");
    Edit7 = edit(QString(), GroupBox6, "Edit7");
    Edit7->setFixedWidth(40);
    // The threshold's up-down takes its range from the threshold setting.
    UpDown4 = upDown(Edit7, vq::SettingId::Threshold, 1, GroupBox6, "UpDown4");
    BitBtn4 = named(new QPushButton(QStringLiteral("２値化実行"), GroupBox6), "BitBtn4");
    l6->addWidget(Label9);
    l6->addWidget(Edit7);
    l6->addWidget(UpDown4);
    // Stretch factor 1 lets the run button take the rest of the row.
    l6->addWidget(BitBtn4, 1);
    v->addWidget(GroupBox6);

    GroupBox8 = group("GroupBox8", QStringLiteral("塗りつぶし"));
    auto* l8 = new QGridLayout(GroupBox8);
    l8->setContentsMargins(6, 2, 6, 4);
    Label10 = label(QStringLiteral("ペンの色"), GroupBox8, "Label10");
    Panel7 = named(new QFrame(GroupBox8), "Panel7");
    Panel7->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel7->setFixedSize(40, 24);
    Shape2 = named(new vq::ui::TShape(Panel7), "Shape2");
    Shape2->setGeometry(2, 2, 36, 20);
    l8->addWidget(Label10, 0, 0);
    l8->addWidget(Panel7, 1, 0);
    // The pen-width edit spans the label row and the colour swatch row.
    l8->addWidget(labeledEdit(QStringLiteral("ペンの太さ"), LabeledEdit3, UpDown5, "LabeledEdit3",
                              "UpDown5", vq::SettingId::Girth, 1, GroupBox8),
                  0, 1, 2, 1);
    BitBtn6 = named(new QPushButton(QStringLiteral("塗りつぶし"), GroupBox8), "BitBtn6");
    l8->addWidget(BitBtn6, 2, 0, 1, 2);
    v->addWidget(GroupBox8);
    v->addStretch();
}

void TForm1::BuildDataTab() {
    // The table has 3 columns and 2000 rows. Its column widths add up to 43 + 79 + 76 = 198
    // pixels.
    StringGrid1 = named(new vq::ui::TStringGrid(3, 2000, TabSheet3), "StringGrid1");
    StringGrid1->setColumnWidth(0, 43);
    StringGrid1->setColumnWidth(1, 79);
    StringGrid1->setColumnWidth(2, 76);
    StringGrid1->horizontalHeader()->setFixedHeight(14);
    // Whole rows are selected, several with Shift and Ctrl, and their markers light up.
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Ctrl+C copies rows only while the table has the focus: the edits keep their own.
    CopyPoints = named(new QAction(QStringLiteral("コピー(&C)"), StringGrid1), "CopyPoints");
    CopyPoints->setShortcut(QKeySequence::Copy);
    CopyPoints->setShortcutContext(Qt::WidgetShortcut);
    StringGrid1->addAction(CopyPoints);
    // This is the same DeletePoints action as in the menu, so it must already exist.
    StringGrid1->addAction(DeletePoints);
    // The context menu shows exactly the table's actions: copy and delete.
    StringGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    Chart1 = named(new vq::ui::TPlotView(TabSheet3), "Chart1");
    Chart1->setMinimumHeight(60);
    // The plot above the table; the grid takes the rest of the page, however tall the
    // window, and scrolls its rows.
    Splitter1 = named(new QSplitter(Qt::Vertical, TabSheet3), "Splitter1");
    Splitter1->addWidget(Chart1);
    Splitter1->addWidget(StringGrid1);
    Splitter1->setChildrenCollapsible(false);
    // Stretch factors 0 and 1 give all extra height to the table. The plot starts at 220 and the
    // table at 400.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({220, 400});
    auto* page = new QVBoxLayout(TabSheet3);
    page->setContentsMargins(0, 2, 0, 2);
    page->addWidget(Splitter1);
}
