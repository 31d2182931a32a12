// Opening a picture.
#include <utility>

#include <QFileInfo>

#include "app/Unit1.h"
#include "dialogs/Unit2.h"
#include "dialogs/Unit3.h"
#include "dialogs/Unit5.h"
#include "common/Messages.h"
#include "document/PictureFile.h"
#include "platform/QtHooks.h"

void TForm1::OpenClick() {
    if (Busy()) return;
    QString path = vq::ui::hooks().openFile(this, QStringLiteral("画像ファイル (*.jpg;*.jpeg;*.bmp)"),
                                            DialogFolder(), FLastOpenName);
    if (path.isEmpty()) return;
    FLastOpenName = path;
    RememberFolder(path);
    LoadPicture(path);
}

QString TForm1::DialogFolder() const { return FPictureFolder.isEmpty() ? FLastFolder : FPictureFolder; }

void TForm1::RememberFolder(const QString& chosenPath) {
    const QString folder = QFileInfo(chosenPath).absolutePath();
    if (QFileInfo(folder).isDir()) FLastFolder = folder;
}

void TForm1::LoadPicture(const QString& path) {
    // The picture never changes under a running scan or correction.
    if (Busy()) return;
    // Decoded into a scratch picture first: a failure leaves every image, and the
    // caption, as they were.
    const vq::PictureLoadNotes notes = vq::LoadPictureFile(path.toStdString(), FLoadBuffer);
    setWindowTitle(QStringLiteral("Velquor [") + path + QStringLiteral("]"));
    FPictureFolder = QFileInfo(path).absolutePath();
    std::swap(OriginalImage, FLoadBuffer);
    // The previous picture's buffer is not kept as a spare full-size copy.
    FLoadBuffer = vq::Image();
    CorrectionImage = OriginalImage;
    WorkingImageChanged();

    FDragging = false;
    // The snapshots belong to the previous picture.
    FUndoDepth = 0;
    UndoImage1.clear();
    UndoImage2.clear();

    MainImage->picture.resize(std::max(0, MainImage->width()), std::max(0, MainImage->height()));
    ScrollBar1->setValue(0);
    ScrollBar2->setValue(0);
    FViewLeft = 0;
    FViewTop = 0;
    FZoom = 10;
    FRegionLeft = FRegionTop = FRegionRight = FRegionBottom = 0;
    FScanned = false;
    FResultsUnsaved = false;
    SetPictureCommandsEnabled(true);
    UpdateScrollRanges();
    ClearResults();
    FExportEnabled = false;
    UpdateCommandStates();
    // A tool left open from the previous picture ends as its cancel would end it.
    EndTool();
    RenderOverview();
    // A JPEG that ends early still opens, its missing part grey; the status bar says why.
    StatusBar1->setPanelText(0, notes.truncated ? QString::fromUtf8(vq::msg::kJpegTruncated) : QString());
}
