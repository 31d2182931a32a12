// The shell's commands: enabling the picture commands, the error box, long operations,
// closing, Help and About.
#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTimer>

#include "app/Unit1.h"
#include "dialogs/Unit2.h"
#include "dialogs/Unit3.h"
#include "dialogs/Unit4.h"
#include "dialogs/Unit5.h"
#include "common/Messages.h"
#include "platform/QtHooks.h"

void TForm1::ConnectHandlers() {
    auto on = [this](auto method) { return [this, method] { Guarded([this, method] { (this->*method)(); }); }; };
    connect(Open, &QAction::triggered, this, on(&TForm1::OpenClick));
    connect(ToolButton1, &QToolButton::clicked, this, on(&TForm1::OpenClick));
    connect(Export, &QAction::triggered, this, on(&TForm1::ExportClick));
    connect(Paste, &QAction::triggered, this, on(&TForm1::PasteClick));
    connect(OpenProject, &QAction::triggered, this, on(&TForm1::OpenProjectClick));
    connect(SaveProject, &QAction::triggered, this, on(&TForm1::SaveProjectClick));
    connect(SaveProjectAs, &QAction::triggered, this, on(&TForm1::SaveProjectAsClick));
    connect(ApplyTemplate, &QAction::triggered, this, on(&TForm1::ApplyTemplateClick));
    connect(SaveImage, &QAction::triggered, this, on(&TForm1::SaveImageClick));
    connect(ClearRecent, &QAction::triggered, this, on(&TForm1::ClearRecentClick));
    for (int i = 0; i < kRecentFiles; ++i)
        connect(RecentActions[static_cast<std::size_t>(i)], &QAction::triggered, this,
                [this, i] { Guarded([this, i] { OpenRecent(i); }); });
    connect(End, &QAction::triggered, this, on(&TForm1::EndClick));
    connect(ToolButton4, &QToolButton::clicked, this, on(&TForm1::EndClick));
    connect(Undo, &QAction::triggered, this, on(&TForm1::UndoBtnClick));
    connect(UndoBtn, &QToolButton::clicked, this, on(&TForm1::UndoBtnClick));
    connect(Redo, &QAction::triggered, this, on(&TForm1::RedoBtnClick));
    connect(RedoBtn, &QToolButton::clicked, this, on(&TForm1::RedoBtnClick));
    connect(ZoomIn, &QAction::triggered, this, on(&TForm1::ZoomInClick));
    connect(ToolButton2, &QToolButton::clicked, this, on(&TForm1::ZoomInClick));
    connect(ZoomOut, &QAction::triggered, this, on(&TForm1::ZoomOutClick));
    connect(ToolButton3, &QToolButton::clicked, this, on(&TForm1::ZoomOutClick));
    connect(ZoomFit, &QAction::triggered, this, on(&TForm1::ZoomFitClick));
    connect(ToolButtonFit, &QToolButton::clicked, this, on(&TForm1::ZoomFitClick));
    connect(StartScan, &QAction::triggered, this, on(&TForm1::ToolButton7Click));
    connect(ToolButton7, &QToolButton::clicked, this, on(&TForm1::ToolButton7Click));
    connect(Leveling, &QAction::triggered, this, on(&TForm1::BitBtn1Click));
    connect(BitBtn1, &QPushButton::clicked, this, on(&TForm1::BitBtn1Click));
    connect(Rotate, &QAction::triggered, this, on(&TForm1::BitBtn2Click));
    connect(BitBtn2, &QPushButton::clicked, this, on(&TForm1::BitBtn2Click));
    connect(Median, &QAction::triggered, this, on(&TForm1::BitBtn3Click));
    connect(BitBtn3, &QPushButton::clicked, this, on(&TForm1::BitBtn3Click));
    connect(Grayscale, &QAction::triggered, this, on(&TForm1::BitBtn5Click));
    connect(BitBtn5, &QPushButton::clicked, this, on(&TForm1::BitBtn5Click));
    connect(Binarization, &QAction::triggered, this, on(&TForm1::BitBtn4Click));
    connect(BitBtn4, &QPushButton::clicked, this, on(&TForm1::BitBtn4Click));
    connect(BitBtn6, &QPushButton::clicked, this, on(&TForm1::BitBtn6Click));
    connect(H2, &QAction::triggered, this, on(&TForm1::H2Click));
    connect(V1, &QAction::triggered, this, on(&TForm1::V1Click));
    connect(Button1, &QPushButton::clicked, this, on(&TForm1::Button1Click));
    connect(Shape2, &vq::ui::TShape::mouseDown, this, on(&TForm1::Shape2MouseDown));
    connect(CheckBox1, &QCheckBox::toggled, this, on(&TForm1::CheckBox1Click));
    connect(TrackBar1, &QSlider::valueChanged, this, on(&TForm1::TrackBar1Change));
    connect(RadioGroup3, &vq::ui::TRadioGroup::clicked, this, on(&TForm1::RadioGroup3Click));
    connect(ScrollBar1, &QScrollBar::valueChanged, this, on(&TForm1::ScrollBar1Change));
    connect(ScrollBar2, &QScrollBar::valueChanged, this, on(&TForm1::ScrollBar1Change));
    Panel1->onResize = [this] { Guarded([this] { Panel1Resize(); }); };
    MainImage->onMouseDown = [this](int x, int y) { Guarded([=, this] { MainImageMouseDown(x, y); }); };
    MainImage->onMouseMove = [this](int x, int y) { Guarded([=, this] { MainImageMouseMove(x, y); }); };
    MainImage->onMouseUp = [this](int x, int y) { Guarded([=, this] { MainImageMouseUp(x, y); }); };
    ConnectRegionHandlers();
    ConnectPointHandlers();
}

void TForm1::SetPictureCommandsEnabled(bool enabled) {
    FPictureCommands = enabled;
    UpdateCommandStates();
}

void TForm1::UpdateCommandStates() {
    const bool pic = FPictureCommands;
    const bool idle = !Busy();
    const bool picIdle = pic && idle;
    // Picture commands, in the order the group is switched.
    ToolButton2->setEnabled(pic);
    ToolButton3->setEnabled(pic);
    ToolButton7->setEnabled(picIdle);
    Button1->setEnabled(picIdle);
    Shape1->setEnabled(pic);
    Panel6->setEnabled(pic);
    GroupBox4->setEnabled(pic);
    BitBtn1->setEnabled(picIdle);
    RadioGroup3->setEnabled(pic);
    RadioGroup2->setEnabled(pic);
    BitBtn2->setEnabled(picIdle);
    BitBtn3->setEnabled(picIdle);
    BitBtn5->setEnabled(picIdle);
    Label9->setEnabled(pic);
    Edit7->setEnabled(pic);
    UpDown4->setEnabled(pic);
    BitBtn4->setEnabled(picIdle);
    // A disabled menu can be reached neither by the mouse nor by its items' shortcuts.
    View->menuAction()->setEnabled(pic);
    // Undo and redo follow the history; neither runs under a long operation.
    Undo->setEnabled(picIdle && FHistory.CanUndo());
    Redo->setEnabled(picIdle && FHistory.CanRedo());
    DeletePoints->setEnabled(picIdle && FDoc.curve().SelectedCount() > 0);
    ZoomIn->setEnabled(pic);
    ZoomOut->setEnabled(pic);
    ZoomFit->setEnabled(pic);
    ToolButtonFit->setEnabled(pic);
    Analysis->menuAction()->setEnabled(pic);
    for (QAction* a : {StartScan, Leveling, Rotate, Median, Grayscale, Binarization})
        a->setEnabled(picIdle);
    BitBtn6->setEnabled(picIdle);
    Label10->setEnabled(pic);
    LabeledEdit3->setEnabled(pic);
    UpDown5->setEnabled(pic);
    Shape2->setEnabled(pic);

    // Outside the group.
    ToolButton1->setEnabled(idle);
    Open->setEnabled(idle);
    Paste->setEnabled(idle);
    OpenProject->setEnabled(idle);
    SaveProject->setEnabled(picIdle);
    SaveProjectAs->setEnabled(picIdle);
    ApplyTemplate->setEnabled(picIdle);
    SaveImage->setEnabled(picIdle);
    for (QAction* a : RecentActions) a->setEnabled(idle);
    UndoBtn->setEnabled(FHistory.CanUndo() && idle);
    RedoBtn->setEnabled(FHistory.CanRedo() && idle);
    // The region by numbers and its clearing change the region: with a picture, idle.
    for (QWidget* w : std::initializer_list<QWidget*>{RegionLeftEdit, RegionTopEdit,
                                                      RegionRightEdit, RegionBottomEdit,
                                                      ClearRegionBtn})
        w->setEnabled(picIdle);
    ClearRegion->setEnabled(picIdle);
    Export->setEnabled(FExportEnabled);
    if (Form2) Form2->Button2->setEnabled(idle);
    if (Form5) {
        Form5->Button1->setEnabled(idle);
        Form5->Button3->setEnabled(idle);
    }
}

void TForm1::ShowError(std::exception_ptr e) {
    std::string text;
    try {
        std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
        text = vq::msg::kOutOfMemory;
    } catch (const std::exception& ex) {
        text = ex.what();
    } catch (...) {
        text = vq::msg::kUnknownError;
    }
    vq::ui::hooks().messageBox(this, QString::fromUtf8(vq::msg::kAppTitle),
                               QString::fromStdString(vq::msg::WithFullStop(text)),
                               vq::ui::BoxIcon::Error);
    try {
        std::rethrow_exception(e);
    } catch (const EditError& bad) {
        if (bad.edit) {
            bad.edit->setFocus(Qt::OtherFocusReason);
            bad.edit->selectAll();
        }
    } catch (...) {
    }
}

// ---------------------------------------------------------------- long operations

TForm1::LongOperation::LongOperation(TForm1* form) : form_(form) {
    if (form_->FBusy++ == 0) {
        form_->FFocusBefore = QApplication::focusWidget();
        form_->UpdateCommandStates();
    }
}

TForm1::LongOperation::LongOperation(TForm1* form, const char* status, int steps) : LongOperation(form) {
    showsProgress_ = true;
    previousStatus_ = form_->StatusBar1->panelText(0);
    // A range of 0..0 would show Qt's busy animation instead of an empty bar.
    form_->FProgressBar->setRange(0, std::max(steps, 1));
    form_->FProgressBar->setValue(0);
    // The bar shows through: the status text keeps to its own panel meanwhile.
    form_->StatusBar1->setSpreadAllowed(false);
    form_->StatusBar1->setPanelText(0, QString::fromUtf8(status));
}

TForm1::LongOperation::~LongOperation() {
    if (showsProgress_) {
        form_->FProgressBar->setValue(0);
        form_->StatusBar1->setSpreadAllowed(true);
        form_->StatusBar1->setPanelText(0, previousStatus_);
    }
    if (--form_->FBusy == 0) form_->EndLongOperation();
}

void TForm1::EndLongOperation() {
    UpdateCommandStates();
    // Disabling the command that had the focus moved it into the next control (an edit
    // box, which would then take Ctrl+Z for its own undo); it goes back where it was.
    QWidget* before = FFocusBefore;
    FFocusBefore = nullptr;
    if (before && before->isEnabled() && before->isVisible())
        before->setFocus(Qt::OtherFocusReason);
    else if (before == nullptr && isActiveWindow() && QApplication::focusWidget())
        QApplication::focusWidget()->clearFocus();
    if (FCloseAfterOperation) {
        // The close request came while the operation pumped events; its settings are
        // already saved, so the window now closes without saving again.
        FCloseAfterOperation = false;
        FSettingsSaved = true;
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

void TForm1::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// ---------------------------------------------------------------- show and close

void TForm1::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (!FShownOnce) {
        FShownOnce = true;
        Guarded([this] { FormShow(); });
    }
}

void TForm1::FormShow() { RestoreSettings(); }

void TForm1::EndClick() { close(); }

bool TForm1::FormCloseQuery() {
    auto ask = [this](const char* text, const QStringList& answers) {
        return vq::ui::hooks().ask(this, QString::fromUtf8(vq::msg::kAppTitle), QString::fromUtf8(text), answers);
    };
    // Saving that is cancelled or fails keeps the window, and the results, open.
    if (!MayDiscardResults(vq::msg::kUnsavedResults)) return false;
    try {
        SaveSettings();
    } catch (...) {
        // A settings file that cannot be written (a folder the user may not write, a
        // read-only file) or an axis box that holds no number must not keep the window
        // from closing: the user decides, and the file stays as it was.
        ShowError(std::current_exception());
        return ask(vq::msg::kCloseWithoutSettings,
                   {QString::fromUtf8(vq::msg::kAnswerClose), QString::fromUtf8(vq::msg::kAnswerCancel)}) == 0;
    }
    return true;
}

void TForm1::closeEvent(QCloseEvent* e) {
    if (FSettingsSaved) {
        FSettingsSaved = false;
        e->accept();
        return;
    }
    bool canClose = false;
    Guarded([&] { canClose = FormCloseQuery(); });
    if (!canClose) {
        e->ignore();
        return;
    }
    if (Busy()) {
        FCloseAfterOperation = true;
        e->ignore();
        return;
    }
    // The tool dialogs go with the main window.
    for (QWidget* w : std::initializer_list<QWidget*>{Form2, Form3, Form5})
        if (w) w->hide();
    if (FHelpWindow) FHelpWindow->close();
    e->accept();
}

void TForm1::FormDestroy() {
    delete FProgressBar;
    FProgressBar = nullptr;
}

// ---------------------------------------------------------------- help and about

QString& TForm1::HelpPath() {
    static QString path;
    return path;
}

void TForm1::H2Click() {
    const QString& path = HelpPath();
    if (!QFileInfo::exists(path)) {
        vq::ui::hooks().messageBox(
            this, QString::fromUtf8(vq::msg::kAppTitle),
            QString::fromStdString(vq::msg::Format(vq::msg::kHelpMissing, path.toStdString())),
            vq::ui::BoxIcon::Error);
        return;
    }
    if (!FHelpWindow) {
        FHelpWindow = new QTextBrowser;
        FHelpWindow->setObjectName(QStringLiteral("HelpWindow"));
        FHelpWindow->setAttribute(Qt::WA_DeleteOnClose, false);
        FHelpWindow->setWindowTitle(QStringLiteral("Velquor ヘルプ"));
        FHelpWindow->resize(640, 560);
        FHelpWindow->setOpenExternalLinks(false);
    }
    FHelpWindow->setSource(QUrl::fromLocalFile(path));
    // Where this copy keeps its settings depends on where it runs from, so the page says
    // it in a line of its own above the text.
    const QString line = QStringLiteral("設定ファイル: ") + SettingsPath();
    if (FHelpWindow->document()->firstBlock().text() != line) {
        QTextCursor c(FHelpWindow->document());
        c.movePosition(QTextCursor::Start);
        // Splitting the first block gives both halves its format: the page's heading
        // keeps it, the new line above becomes a plain paragraph.
        c.insertBlock(c.blockFormat(), c.blockCharFormat());
        c.movePosition(QTextCursor::Start);
        c.setBlockFormat(QTextBlockFormat());
        c.setBlockCharFormat(QTextCharFormat());
        c.insertText(line, QTextCharFormat());
    }
    FHelpWindow->show();
    FHelpWindow->raise();
}

void TForm1::V1Click() { AboutBox->exec(); }
