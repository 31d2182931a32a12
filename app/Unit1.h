// The main window: its controls and state, and every command as a method. Its methods
// live beside this header, one file per topic (Form1App, Form1Settings, Form1Tools,
// Form1Open, Form1View, Form1Pointer, Form1SavePicture, Form1Scan, Form1Points,
// Form1Region, Form1Jcamp, Form1Undo, Form1Correct, Form1Paint, Form1Auto); the work
// behind them is in the Qt-free core folders document/, digitise/ and correct/.
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStringList>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Settings.h"
#include "correct/Corrections.h"
#include "correct/History.h"
#include "digitise/AutoSetup.h"
#include "digitise/Calibration.h"
#include "document/Document.h"
#include "document/PictureFile.h"
#include "document/PictureHolder.h"
#include "document/Project.h"
#include "imaging/Image.h"
#include "platform/QtControls.h"

// A text in an edit that could not be read: the error box shows the message, then the
// edit gets the focus with its text selected, so the user sees which box it was.
class EditError : public std::runtime_error {
public:
    EditError(QLineEdit* edit, const std::string& message) : std::runtime_error(message), edit(edit) {}
    QLineEdit* edit;
};

class TForm2;
class TForm3;
class TForm5;
class TAboutBox;
class QGroupBox;
class QPainter;
class QSplitter;
class QTextBrowser;
struct JcampChoice;
namespace vq {
struct ScanPoint;
}
namespace vq::ui {
class TPlotView;
}

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* owner = nullptr);
    ~TForm1() override;

    enum { ModeRegion = 0, ModeLevel = 1, ModePickColor = 2, ModePaint = 3, ModeKnownPoint = 4 };
    static constexpr int MaxPoints = vq::kMaxCurvePoints;

    // ---- MainWindowState
    int FZoom = 0;
    int FViewLeft = 0, FViewTop = 0;
    bool FDragging = false;
    QProgressBar* FProgressBar = nullptr;
    int FPaintLeft = 0, FPaintTop = 0, FPaintRight = 0, FPaintBottom = 0;
    int FDragStartX = 0, FDragStartY = 0;
    // The document this window shows, and the tests' way in.
    vq::Document& Doc() { return FDoc; }
    const vq::Document& Doc() const { return FDoc; }
    int PointCount() const { return static_cast<int>(FDoc.curve().points.size()); }
    const vq::CurvePoint& FoundPoint(int k) const {
        return FDoc.curve().points.at(static_cast<std::size_t>(k));
    }
    // Undo and redo: the states before the commands that changed the picture, the
    // region or the points.
    vq::History FHistory;

    // ---- The image set (MainImage and OverviewImage are the visible controls): the
    // working picture (the document's, held with the history), and the paint layer.
    vq::PictureHolder FPicture;
    vq::Image& CorrectionImage = FPicture.working;
    vq::Image PaintImage;
    vq::ui::TImage* MainImage = nullptr;
    vq::ui::TImage* OverviewImage = nullptr;

    // ---- Controls
    QMenu* File = nullptr;
    QMenu* View = nullptr;
    QMenu* Analysis = nullptr;
    QMenu* H1 = nullptr;
    QAction *Open = nullptr, *Export = nullptr, *N1 = nullptr, *End = nullptr;
    QAction *Paste = nullptr, *SaveImage = nullptr, *RecentSeparator = nullptr, *ClearRecent = nullptr;
    QAction *OpenProject = nullptr, *SaveProject = nullptr, *SaveProjectAs = nullptr,
            *ApplyTemplate = nullptr, *ProjectSeparator = nullptr;
    std::array<QAction*, 8> RecentActions{};
    QAction *Undo = nullptr, *Redo = nullptr, *ClearRegion = nullptr, *N3 = nullptr,
            *ZoomIn = nullptr, *ZoomOut = nullptr, *ZoomFit = nullptr;
    QAction *StartScan = nullptr, *N5 = nullptr, *Leveling = nullptr, *Rotate = nullptr,
            *Median = nullptr, *Grayscale = nullptr, *Binarization = nullptr;
    QAction *H2 = nullptr, *V1 = nullptr;
    QAction* SaveJcamp = nullptr;
    QAction *DeletePoints = nullptr, *N6 = nullptr, *ShowPoints = nullptr, *ShowGrid = nullptr,
            *CopyPoints = nullptr;
    QAction *AutoSetup = nullptr, *KnownPoints = nullptr, *ClearKnownPoints = nullptr,
            *AutoTemplate = nullptr;

    QToolBar* ToolBar1 = nullptr;
    QToolButton *ToolButton1 = nullptr, *ToolButton4 = nullptr, *UndoBtn = nullptr,
                *RedoBtn = nullptr, *ToolButton2 = nullptr, *ToolButton3 = nullptr,
                *ToolButtonFit = nullptr, *ToolButton7 = nullptr;

    vq::ui::TStatusBar* StatusBar1 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr, *TabSheet2 = nullptr, *TabSheet3 = nullptr;
    QFrame* Panel3 = nullptr;
    vq::ui::TPanel* Panel1 = nullptr;
    QScrollBar* ScrollBar1 = nullptr;
    QScrollBar* ScrollBar2 = nullptr;
    QFrame* Panel2 = nullptr;
    QFrame* Panel4 = nullptr;

    // First tab.
    QGroupBox* GroupBox2 = nullptr;
    QLineEdit* LabeledEdit1 = nullptr;
    vq::ui::TUpDown* UpDown1 = nullptr;
    QLineEdit* LabeledEdit2 = nullptr;
    vq::ui::TUpDown* UpDown2 = nullptr;
    vq::ui::TRadioGroup* RadioGroup1 = nullptr;
    vq::ui::TRadioGroup* RadioGroup4 = nullptr;  // 抽出方法
    QFrame* Panel6 = nullptr;
    vq::ui::TShape* Shape1 = nullptr;
    QPushButton* Button1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QLabel *Label2 = nullptr, *Label4 = nullptr, *Label1 = nullptr, *Label5 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit5 = nullptr, *Edit2 = nullptr;
    QLabel* Label8 = nullptr;
    QSlider* TrackBar1 = nullptr;
    QLabel *Label3 = nullptr, *Label6 = nullptr, *Label7 = nullptr;
    QLineEdit *Edit3 = nullptr, *Edit4 = nullptr;
    // 対数: each axis logarithmic; the X box is off in IR mode, whose axis stays linear.
    QCheckBox *CheckBoxXLog = nullptr, *CheckBoxYLog = nullptr;
    // The split column as a number beside the track bar.
    QLineEdit* SplitEdit = nullptr;
    // The scan region in picture pixels, and the command that clears it.
    QGroupBox* RegionGroup = nullptr;
    QLineEdit *RegionLeftEdit = nullptr, *RegionTopEdit = nullptr, *RegionRightEdit = nullptr,
              *RegionBottomEdit = nullptr;
    QPushButton* ClearRegionBtn = nullptr;
    // The automatic set-up and the calibration by points of known value.
    QGroupBox* AutoGroup = nullptr;
    QPushButton *AutoSetupBtn = nullptr, *KnownPointsBtn = nullptr, *ClearKnownPointsBtn = nullptr;

    // Second tab.
    QGroupBox* GroupBox4 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    vq::ui::TRadioGroup* RadioGroup3 = nullptr;
    QLineEdit* Edit6 = nullptr;
    vq::ui::TUpDown* UpDown3 = nullptr;
    vq::ui::TRadioGroup* RadioGroup2 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QGroupBox* GroupBox5 = nullptr;
    QPushButton* BitBtn3 = nullptr;
    QGroupBox* GroupBox7 = nullptr;
    QPushButton* BitBtn5 = nullptr;
    QGroupBox* GroupBox6 = nullptr;
    QLabel* Label9 = nullptr;
    QLineEdit* Edit7 = nullptr;
    vq::ui::TUpDown* UpDown4 = nullptr;
    QPushButton* BitBtn4 = nullptr;
    QGroupBox* GroupBox8 = nullptr;
    QLabel* Label10 = nullptr;
    QFrame* Panel7 = nullptr;
    vq::ui::TShape* Shape2 = nullptr;
    QLineEdit* LabeledEdit3 = nullptr;
    vq::ui::TUpDown* UpDown5 = nullptr;
    QPushButton* BitBtn6 = nullptr;

    // Third tab: the plot above the table, their heights shared by a splitter.
    QSplitter* Splitter1 = nullptr;
    vq::ui::TPlotView* Chart1 = nullptr;
    vq::ui::TStringGrid* StringGrid1 = nullptr;

    // ---- Shell (app/)
    void SetPictureCommandsEnabled(bool enabled);
    // A picture has been opened (or pasted) in this window; its commands stay on.
    bool PictureOpened() const { return FPictureCommands; }
    void FormShow();
    void EndClick();
    bool FormCloseQuery();
    void FormDestroy();
    void H2Click();
    void V1Click();
    void SaveSettings();
    void RestoreSettings();
    // The settings as the controls hold them now, as the settings file saves them.
    vq::Settings CurrentSettings() const;
    // Puts settings into the controls, key by key in the file's order; a control's
    // handler runs only when its value changes.
    void ApplySettings(const vq::Settings& s);
    void ApplyPlaces(const vq::WindowPlaces& p);
    void ApplyScanSettings(const vq::ScanSettings& s);
    void ApplyCorrectionSettings(const vq::CorrectionSettings& s);
    // The settings file beside the executable (tests may name another).
    static QString SettingsPath();
    static QString& SettingsPathOverride();
    // Moves a window stored off every screen onto the nearest one.
    void KeepOnScreen();
    // The help page, fixed once at start-up.
    static QString& HelpPath();

    // ---- Tools (app/Form1Tools.cpp): levelling, colour picking and painting take the
    // pointer over from the region drag. This is the only place that changes the mode,
    // besides the picking of known points (app/Form1Auto.cpp), which has no dialog.
    int Mode() const { return FMode; }
    void BeginLeveling();
    void BeginColourPick();
    void BeginPainting();
    // OK (apply) or キャンセル of the tool dialogs.
    void FinishLeveling(bool apply);
    void FinishColourPick(bool apply);
    void FinishPainting(bool apply);
    // Ends whatever tool is on as its キャンセル would (opening a picture, a rotation):
    // the dialog is hidden, the pointer drags regions again and the view is redrawn
    // with the region and the split line.
    void EndTool();

    // ---- Document and view (document/)
    void OpenClick();
    // The work behind OpenClick once a name has been chosen. pageCount, when known, is the
    // number of pages the file has (0: asked of the file), for the caption.
    void LoadPicture(const QString& path, const vq::PictureLoadOptions& options = {},
                     int pageCount = 0);
    // Asks for the page (and a PDF's resolution) where a file has a choice, then loads.
    void OpenPicture(const QString& path);
    // Before anything replaces the picture: points that no file holds yet are offered for
    // saving (保存 / 保存しない / キャンセル); false when the user keeps them, cancels
    // or the saving fails, and then nothing may be replaced.
    bool MayDiscardResults(const char* question);
    // A picture just decoded becomes the document: snapshots, region, results and any
    // tool of the previous one end. path is the file it came from ("" for a paste).
    void TakeLoadedPicture(vq::Image&& picture, const QString& caption, const QString& path);
    // The file (or pasted picture) the document's picture came from, with its bytes.
    void SetSource(const vq::PictureSource& source, const vq::SourceFile& file);
    // The file the picture came from ("" for a pasted one) and the name the save dialogs
    // offer for it with the given extension ("" when there is none).
    QString PicturePath() const { return FPicturePath; }
    QString SuggestedName(const char* extension) const;
    // The k-th further window of a command line's pictures steps down and right of the
    // first by k places, so none hides another.
    void Cascade(int k);
    // 貼り付け: a picture on the clipboard becomes the document as an opened file does.
    void PasteClick();
    // 画像を保存: the corrected picture as BMP or PNG, by the chosen name's extension.
    void SaveImageClick();
    void SaveImageTo(const QString& path);
    // The last pictures opened, newest first, in the ファイル menu.
    static constexpr int kRecentFiles = 8;
    QStringList FRecentFiles;
    void AddRecentFile(const QString& path);
    void UpdateRecentMenu();
    void OpenRecent(int index);
    void ClearRecentClick();
    void Panel1Resize();
    void ZoomInClick();
    void ZoomOutClick();
    // The largest view at which the whole picture fits: the least whole FZoom that
    // shows it without scroll bars (at least 10 times, at most kMaxFitZoom).
    void ZoomFitClick();
    static constexpr int kMaxFitZoom = 1000;
    // The zoom steps: FZoom tenths of a picture pixel per view pixel, from 10 times
    // (1) to 12.5 % (80).
    static int NextZoomOut(int zoom);
    static int NextZoomIn(int zoom);
    // The picture pixel under the pointer and, once the axis values can be read, the
    // chart's values there, in the status bar.
    void ShowPointer(int X, int Y);
    void ScrollBar1Change();
    void UpdateScrollRanges();
    void RenderView();
    void RenderOverview();
    void ViewToImage(int X, int Y, int& x, int& y) const;
    void ImageToView(int x, int y, int& X, int& Y) const;
    // The visible image area: left, top, right, bottom (right and bottom exclusive).
    void VisibleArea(int& left, int& top, int& right, int& bottom) const;
    void MainImageMouseDown(int X, int Y);
    void MainImageMouseMove(int X, int Y);
    void MainImageMouseUp(int X, int Y);
    // Every writer of the working image calls this so the cached overview is rebuilt.
    void WorkingImageChanged() { FPicture.Changed(); }

    // ---- Digitising (digitise/)
    void ToolButton7Click();
    void CheckBox1Click();
    void TrackBar1Change();
    void ScanGraph();
    void ClearResults();
    // The points changed other than by a scan: the table, the view's markers and the plot
    // show them anew.
    void PointsChanged();
    void ExportClick();
    // Asks for a name (and, for an empty result, whether to save at all) and saves;
    // true when the file was written.
    bool ExportAsked();
    // The work behind ExportClick once a name has been chosen; true when written.
    bool ExportTo(const QString& chosen);

    // ---- Projects and templates (app/Form1Project.cpp)
    // プロジェクトを開く: the dialog, then OpenProjectFile.
    void OpenProjectClick();
    // Opens a project (.vqp): its corrected picture, region, calibration, curves and points
    // become the window's, after unsaved work has been offered for saving.
    void OpenProjectFile(const QString& path);
    // プロジェクトを保存 (under the project's own name, else as 名前を付けて...).
    void SaveProjectClick();
    void SaveProjectAsClick();
    // The work behind both once a name is chosen; true when written.
    bool SaveProjectTo(const QString& path);
    // プロジェクトを雛形として適用: a template's corrections, region, calibration and curve
    // settings applied to the open picture, which is then scanned.
    void ApplyTemplateClick();
    void ApplyTemplateFile(const QString& path);
    // The project file this window shows ("" when the document came from a picture).
    QString ProjectPath() const { return FProjectPath; }
    // The document differs from the project file it was opened from or saved as.
    bool ProjectUnsaved();
    // The calibration and the curve settings as the controls hold them, into the document.
    void SyncDocument();
    // The document's calibration and curve settings shown by the controls.
    void ShowDocumentSettings();

    // ---- The automatic set-up and known points (app/Form1Auto.cpp)
    // 自動設定: the chart read from the working picture (a slanted one levelled first when
    // the user agrees), the colour chosen among the inks found, and the result applied as
    // one step; what could not be read is marked at its field.
    void AutoSetupClick();
    // The set-up run on a picture under a long operation; the reader is made on first use
    // and kept.
    vq::AutoResult ReadChart(const vq::Image& picture);
    // The result into the document and the controls as one undo step (none when nothing
    // changes), with colourChoice (an index into result.colours, -1 to keep the colour);
    // then ShowAutoOutcome.
    void ApplyAutoResult(const vq::AutoResult& result, int colourChoice);
    // The fields not filled are marked with their reasons, the status bar says whether a
    // person needs to look, and the frame and ticks found are drawn over the view. known:
    // a calibration by known points, whose colour is the person's own.
    void ShowAutoOutcome(const vq::AutoResult& result, bool known);
    // 既知の点で校正: the picking on or off. In it a click on the picture asks for the
    // point's axis and value; Esc leaves it.
    void KnownPointsClick();
    void LeaveKnownPoints();
    // A point of known value at picture pixel (x, y): kept in the document as one undo
    // step, and the axes it calibrates filled.
    void AddKnownPoint(const vq::KnownPoint& point);
    void ClearKnownPointsClick();
    // 雛形を当てはめて自動設定: a project's set-up carried onto this picture's frame, which
    // may lie at another size or place.
    void AutoTemplateClick();
    void AutoTemplateFile(const QString& path);
    // The questions of the set-up, replaceable so that tests answer them.
    struct AutoQuestions {
        // Which ink is the curve's: done is called with an index into inks (largest
        // first, chosen preselected), or -1 when cancelled; it may be called after the
        // question has returned.
        std::function<void(QWidget* parent, const std::vector<vq::InkColour>& inks, int chosen,
                           std::function<void(int)> done)>
            chooseInk;
        // The axis and the value of the point clicked at picture pixel (x, y), offered
        // with xAxis: done is called with them, not at all when cancelled, and may be
        // called after the question has returned.
        std::function<void(QWidget* parent, int x, int y, bool xAxis,
                           std::function<void(bool xAxis, const QString& value)> done)>
            knownPoint;
    };
    static AutoQuestions& AutoHooks();
    static void ResetAutoHooks();

    // ---- Log axes and the JCAMP-DX export (app/Form1Jcamp.cpp)
    // The X axis is logarithmic: its box is checked and IR mode is off.
    bool XLogOn() const;
    // The calibration as the boxes hold it now (the document's is updated from them).
    vq::Calibration CalibrationNow() const;
    // The edit that holds a calibration field.
    QLineEdit* CalibrationEdit(vq::CalibrationError::Field field) const;
    void LogAxisClick();
    // JCAMP-DX 形式で保存: the units and step, then the file name, then the file.
    void SaveJcampClick();
    // The work behind it once a name has been chosen.
    void SaveJcampTo(const QString& chosen, const JcampChoice& choice);
    // An edit's text read as the scan reads it; a failure names the edit.
    double RealOf(QLineEdit* e) const;
    int IntegerOf(QLineEdit* e) const;
    void Button1Click();
    void PickColorAt(int X, int Y);

    // ---- The region by numbers and the part to scan again (app/Form1Region.cpp)
    // The region has columns and rows to scan.
    bool HasRegion() const;
    // The region boxes show the region (normalised; empty without a region), or the
    // corners of a drag in progress.
    void ShowRegion();
    void ShowRegionBoxes(int left, int top, int right, int bottom);
    // A region box's typed value becomes that side of the region.
    void RegionEditFinished(QLineEdit* edit);
    // 範囲をクリア: no region (all corners 0), and no part either.
    void ClearRegionClick();
    // The split box shows the track bar's column; a typed column moves the track bar.
    void ShowSplit();
    void SplitEditFinished();
    // The region's corners were set: the split track bar's range becomes its columns
    // (a split kept from the settings file takes its place when the region holds it), the
    // boxes show it and a part drawn over the region before is dropped.
    void RegionChanged();
    // A part of the region dragged with Shift held: the next scan scans only it and
    // replaces only the points within its columns.
    bool FPartDragging = false;
    bool HasPart() const;
    void ClearPart();
    // Esc: the part marked with Shift is taken back.
    void DropPart();
    // The region drag in region mode (view coordinates), after BeginRegionDrag: each move
    // while the button is held (drawn over the view just rendered) and the release. A
    // region drag is one undo step.
    void DrawRegionDrag(int X, int Y);
    void FinishRegionDrag(int X, int Y);
    // The part's outline over the view, in region mode.
    void DrawPart();
    void DrawPartOutline(int X0, int Y0, int X1, int Y1);
    void SetGraphColor(int red, int green, int blue);

    // ---- The found points on the view, the plot and the table (app/Form1Points.cpp)
    // The plot shows the points anew.
    void UpdatePlot();
    // The table's row selection changed: markers, plot marks and the delete command follow.
    void PointSelectionChanged();
    // Scrolls the view so that point k's marker is in sight; whether it moved (a scroll
    // draws the view and the overview).
    bool ScrollToPoint(int k);
    // The point whose marker is within a few view pixels of (X, Y), the nearest; -1 if none
    // or the points are not shown.
    int PointAtView(int X, int Y) const;
    // Selects point k's row (toggle: adds it to the selection or takes it out) and
    // scrolls the table to it.
    void SelectPoint(int k, bool toggle);
    // 選択点を削除: the selected points go, in one step that 元に戻す takes back.
    void DeletePointsClick();
    // Ctrl+C in the table: the selected rows, or all when none is selected.
    void CopyPointsClick();
    void ShowPointsClick();
    void ShowGridClick();
    // The region and the axis values as the edits hold them now; none while there is no
    // region or a value cannot be read.
    std::optional<vq::AxisLayout> AxisLayoutNow() const;

    // ---- Corrections (correct/)
    // Records the state before a command that changes the picture, the region or the
    // points; redo steps are dropped.
    void PushUndo();
    // A rotation or levelling moved the picture's pixels under the points of the last
    // scan: their values stay in the table and the plot, their markers are hidden (they
    // would float beside the turned curve) and a part scan reads the whole region, until
    // the next scan. Undo brings back the state before.
    bool PointsBeforeCorrection() const { return FDoc.curve().beforeCorrection; }
    // Undo: back to the state before the last command; the state left is kept for redo.
    void PopUndo();
    void UndoBtnClick();
    // Redo: forward again to the state the last undo left.
    void PopRedo();
    void RedoBtnClick();
    // Opening a picture: no undo or redo steps, and no spare buffer of the last picture.
    void ClearHistory();
    int UndoSteps() const { return FHistory.UndoSteps(); }
    int RedoSteps() const { return FHistory.RedoSteps(); }
    // The picture of the newest undo step: right after PushUndo, the working image as it
    // was before the command, which the corrections read while they write the working image.
    std::shared_ptr<const vq::Image> UndoPicture() const;
    void RadioGroup3Click();
    void BitBtn2Click();
    // Turns the picture by angle; the step recorded is a rotation by it unless given.
    void RotateImage(double angle, const char* status, std::optional<vq::CorrectionStep> step = {});
    void BitBtn1Click();
    void LevelImage();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void Shape2MouseDown();
    void BitBtn6Click();
    void PaintDab(int x, int y, int left, int top, int right, int bottom);
    void CommitPaint();
    void RevertPaint();
    // Hooks for a correction's row loop: pending events and the progress bar.
    vq::RowHooks RowProgress(bool pumpEveryRow);
    void FinishCorrection(const vq::CorrectionStep& step);

    // ---- Long operations: while one pumps events, the commands that would change the
    // picture, the region or the results, or start another long operation, are off.
    bool Busy() const { return FBusy > 0; }
    void ProcessMessages();
    // Marks a long operation for its lifetime. With a status text it also shows that
    // text and runs the progress bar over 0..steps; both are put back as they were on
    // every way out, a failure included.
    class LongOperation {
    public:
        explicit LongOperation(TForm1* form);
        LongOperation(TForm1* form, const char* status, int steps);
        ~LongOperation();
        LongOperation(const LongOperation&) = delete;
        LongOperation& operator=(const LongOperation&) = delete;

    private:
        TForm1* form_;
        bool showsProgress_ = false;
        QString previousStatus_;
    };

    // Runs a handler; a failure it does not handle ends it and shows the error box.
    template <class F>
    void Guarded(F&& f) {
        try {
            f();
        } catch (...) {
            ShowError(std::current_exception());
        }
    }
    void ShowError(std::exception_ptr e);

    // Applies the enabled states that depend on the picture, the undo depth, the
    // export and a running long operation.
    void UpdateCommandStates();

    TForm2* Form2 = nullptr;
    TForm3* Form3 = nullptr;
    TForm5* Form5 = nullptr;
    TAboutBox* AboutBox = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void BuildMenus();
    void BuildToolBar();
    void BuildScanTab();
    void BuildCorrectionTab();
    void BuildDataTab();
    void ConnectHandlers();
    void ConnectLogAndJcamp();
    // The set-up's handlers; the history's watch is connected before the window's undo and
    // redo handlers, the rest after every other handler.
    void ConnectAutoHistory();
    void ConnectAutoHandlers();
    // Undo or redo of a step the set-up or the known points made brings their calibration,
    // colour and known points back (the history's own restoring keeps the boxes as typed).
    void BeforeHistoryStep(bool forward);
    void AfterHistoryStep();
    // Pushes the undo step for a change of the calibration, the colour or the known points.
    void PushAutoUndo();
    void RecordAutoStep();
    // The field marks, the mode's button and the overlay follow what changed since.
    void FollowAutoState();
    void MarkField(QWidget* field, const std::string& reason);
    void ClearAutoMarks();
    void DrawAutoLayer(QPainter& p);
    void KnownPointClickAt(int X, int Y);
    // A question goes out: its number. Whether its answer still counts (the newest
    // question's, the window unchanged since); the question is then settled.
    int AskingBegins();
    bool AnswerCounts(int asked);
    void EndLongOperation();
    void DrawOverviewFrame();
    void ConnectRegionHandlers();
    void DisconnectRegionHandlers();
    // The document's state now, for the history. The picture is shared with the steps
    // that hold it while the working image has not changed since; otherwise it is copied,
    // or taken over when the caller replaces the working image straight after (release).
    vq::Snapshot CurrentSnapshot(bool release);
    // Puts a step's state back: picture, region, split and points.
    void RestoreSnapshot(const vq::Snapshot& s);
    // Undo (forward false) or redo: one step of the history, the picture copied first.
    void StepHistory(bool forward);
    void ConnectPointHandlers();
    // The points on the overview: their line, and the selected ones' squares.
    void DrawOverviewPoints();
    // A region drag begins at view point (X, Y): the old region goes.
    void BeginRegionDrag(int X, int Y);

    vq::Document FDoc;
    // The bytes of the file the picture came from, kept for a project saved later.
    std::shared_ptr<const std::string> FSourceBytes;
    // The project file shown, and the document and picture as that file holds them.
    QString FProjectPath;
    std::string FSavedProjectJson;
    unsigned long long FSavedPictureVersion = 0;
    void MarkProjectSaved();
    int FMode = ModeRegion;
    // The picture's file ("" for a pasted picture), and the resolution a PDF was last
    // drawn at, offered for the next one and kept in the settings file.
    QString FPicturePath;
    int FPdfDpi = 300;
    // Keeps the window's shortcuts working while an edit box has the focus.
    QObject* FShortcutKeeper = nullptr;
    // A stored split beyond the track bar's start-up range, waiting for a region whose
    // columns hold it; saved as it is until then.
    std::optional<int> FPendingSplit;
    std::uint32_t FPaintColour = 0xFFFFFF;
    // The dabs painted on the layer since it was last the working picture.
    std::vector<vq::PaintStroke> FStrokes;
    bool FPictureCommands = false;
    bool FExportEnabled = false;
    int FBusy = 0;
    bool FCloseAfterOperation = false;
    bool FSettingsSaved = false;
    bool FShownOnce = false;
    QString FLastOpenName;
    // Where the open and save dialogs start: the picture's folder, else the last used.
    QString FPictureFolder;
    QString FLastFolder;
    QString DialogFolder() const;
    void RememberFolder(const QString& chosenPath);
    // Points found by the last scan that no file holds yet.
    bool FResultsUnsaved = false;
    // Where the keyboard focus was when a long operation began; its controls are off
    // meanwhile, which moves the focus, and it goes back afterwards.
    QPointer<QWidget> FFocusBefore;
    // The reduced working image behind the overview, kept between scrolls.
    vq::Image FOverviewCache;
    unsigned long long FOverviewVersion = 0;
    bool FOverviewCacheValid = false;
    QTextBrowser* FHelpWindow = nullptr;
    // The JCAMP-DX units last chosen ("" automatic), kept in the settings file, and the
    // step typed last in this run.
    std::string FJcampXUnits, FJcampYUnits;
    QString FJcampStep;
    // The region before a drag's press cleared it, recorded when the drag ends.
    int FRegionBefore[4] = {0, 0, 0, 0};
    // A press in region mode waits until the pointer moves a few pixels away, so a click
    // leaves the region and the split alone; moved away, the drag starts from the press.
    // Released in place on a marker, it selects the point (FPressedPoint, -1 for none).
    bool FPressPending = false;
    int FPressedPoint = -1;
    int FPressX = 0, FPressY = 0;

    // The automatic set-up (app/Form1Auto.cpp). The text reader, made on first use.
    std::unique_ptr<vq::TextReader> FReader;
    // What the last set-up found, drawn over the view until anything changes: the stamp is
    // the state it was drawn for.
    struct AutoStamp {
        unsigned long long picture = 0;
        vq::Corners region;
        vq::Calibration calibration;
        std::uint32_t colour = 0;
        int undo = 0, redo = 0, mode = 0, points = 0;
        bool operator==(const AutoStamp&) const = default;
    };
    AutoStamp AutoStampNow() const;
    std::optional<vq::AutoResult> FAutoShown;
    AutoStamp FAutoShownFor;
    // Drawn over the view: the set-up's frame and ticks, and the known points.
    QWidget* FAutoLayer = nullptr;
    // The fields marked as not read, each with its text when marked: the mark holds while
    // the text does. The colour's with the colour.
    std::vector<std::pair<QLineEdit*, QString>> FMarkedFields;
    std::optional<std::uint32_t> FMarkedColour;
    // The undo steps the set-up made: the document before and after each, to know them
    // again in the history.
    struct AutoStep {
        vq::Document before, after;
    };
    std::vector<AutoStep> FAutoSteps;
    // Set before an undo or redo of such a step: the state to bring back after it.
    std::optional<vq::Document> FAutoRestore;
    int FAutoRestoreSteps = 0;
    bool FLastKnownX = true;
    // The question out, with the state it was asked in, and the number of the newest.
    std::optional<AutoStamp> FAsking;
    int FAskedSerial = 0;
    bool FPickingBeforeStep = false;
};

// The created windows in start-up order; the first is the main window.
extern TForm1* Form1;
