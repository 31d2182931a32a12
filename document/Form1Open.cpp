// Opening a picture.
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "app/Unit1.h"
#include "common/Messages.h"
#include "dialogs/Unit2.h"
#include "dialogs/Unit3.h"
#include "dialogs/Unit5.h"
#include "document/PictureFile.h"
#include "platform/QtHooks.h"

namespace {

// Every picture the readers take; any other name is offered too, so the reader can say
// what it cannot open.
const QString kOpenFilter = QStringLiteral(
    "画像ファイル (*.jpg;*.jpeg;*.bmp;*.png;*.tif;*.tiff;*.pdf);;すべてのファイル (*)");

}  // namespace

void TForm1::OpenClick() {
    if (Busy()) return;
    QString path = vq::ui::hooks().openFile(this, kOpenFilter, DialogFolder(), FLastOpenName);
    if (path.isEmpty()) return;
    FLastOpenName = path;
    RememberFolder(path);
    OpenPicture(path);
}

QString TForm1::DialogFolder() const {
    return FPictureFolder.isEmpty() ? FLastFolder : FPictureFolder;
}

void TForm1::RememberFolder(const QString& chosenPath) {
    const QString folder = QFileInfo(chosenPath).absolutePath();
    if (QFileInfo(folder).isDir()) FLastFolder = folder;
}

void TForm1::OpenPicture(const QString& path) {
    if (Busy()) return;
    vq::PictureLoadOptions options;
    // A document of several pages (a scanner's TIFF, a PDF) asks which page, and a PDF
    // at what resolution; a single-page TIFF opens at once.
    const vq::PictureKind kind = vq::PictureKindOf(path.toStdString());
    if (kind == vq::PictureKind::Tiff || kind == vq::PictureKind::Pdf) {
        const int pages = vq::PictureFilePageCount(path.toStdString());
        const bool pdf = kind == vq::PictureKind::Pdf;
        if (pages > 1 || pdf) {
            if (!vq::ui::hooks().choosePage(this, pages, pdf, options.page, options.dpi)) return;
        }
    }
    LoadPicture(path, options);
}

void TForm1::LoadPicture(const QString& path, const vq::PictureLoadOptions& options) {
    // The picture never changes under a running scan or correction.
    if (Busy()) return;
    // Decoded into a scratch picture first: a failure leaves every image, and the
    // caption, as they were, and frees whatever the decoder had allocated.
    vq::Image loaded;
    const vq::PictureLoadNotes notes = vq::LoadPictureFile(path.toStdString(), loaded, options);
    FPictureFolder = QFileInfo(path).absolutePath();
    AddRecentFile(path);
    TakeLoadedPicture(std::move(loaded), QStringLiteral("Velquor [") + path + QStringLiteral("]"));
    // A JPEG that ends early still opens, its missing part grey; the status bar says why.
    StatusBar1->setPanelText(
        0, notes.truncated ? QString::fromUtf8(vq::msg::kJpegTruncated) : QString());
}

void TForm1::TakeLoadedPicture(vq::Image&& picture, const QString& caption) {
    setWindowTitle(caption);
    // The previous picture's buffer goes with it, not kept as a spare full-size copy.
    OriginalImage = std::move(picture);
    CorrectionImage = OriginalImage;
    WorkingImageChanged();

    FDragging = false;
    // The undo and redo steps belong to the previous picture.
    ClearHistory();
    ClearPart();

    MainImage->picture.resize(std::max(0, MainImage->width()), std::max(0, MainImage->height()));
    ScrollBar1->setValue(0);
    ScrollBar2->setValue(0);
    FViewLeft = 0;
    FViewTop = 0;
    FZoom = 10;
    FRegionLeft = FRegionTop = FRegionRight = FRegionBottom = 0;
    ShowRegion();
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
}

// ---------------------------------------------------------------- clipboard

void TForm1::PasteClick() {
    if (Busy()) return;
    const QImage image = QGuiApplication::clipboard()->image();
    if (image.isNull()) {
        vq::ui::hooks().messageBox(this, QString::fromUtf8(vq::msg::kAppTitle),
                                   QString::fromUtf8(vq::msg::kNoPictureToPaste),
                                   vq::ui::BoxIcon::Information);
        return;
    }
    if (static_cast<std::int64_t>(image.width()) * image.height() > vq::kMaxPicturePixels)
        throw std::runtime_error(
            vq::msg::Format(vq::msg::kPictureTooLarge, image.width(), image.height()));
    // Transparent parts are shown over white, as a PNG's are.
    QImage rgb(image.size(), QImage::Format_RGB888);
    rgb.fill(Qt::white);
    {
        QPainter p(&rgb);
        p.drawImage(0, 0, image);
    }
    vq::Image pasted(rgb.width(), rgb.height());
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* in = rgb.constScanLine(y);
        std::uint8_t* out = pasted.row(y);
        for (int x = 0; x < rgb.width(); ++x) {
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
    }
    FPictureFolder.clear();
    TakeLoadedPicture(std::move(pasted), QStringLiteral("Velquor [クリップボード]"));
    StatusBar1->setPanelText(0, QString());
}

// ---------------------------------------------------------------- drag and drop

void TForm1::dragEnterEvent(QDragEnterEvent* e) {
    if (!Busy() && e->mimeData()->hasUrls() && !e->mimeData()->urls().isEmpty() &&
        e->mimeData()->urls().first().isLocalFile())
        e->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* e) {
    const QList<QUrl> urls = e->mimeData()->urls();
    if (Busy() || urls.isEmpty() || !urls.first().isLocalFile()) return;
    e->acceptProposedAction();
    const QString path = urls.first().toLocalFile();
    // The drop's own event ends before the picture is read, so a message box or a page
    // question does not hold up the program that dragged the file.
    QTimer::singleShot(0, this, [this, path] {
        Guarded([&] {
            FLastOpenName = path;
            RememberFolder(path);
            OpenPicture(path);
        });
    });
}

// ---------------------------------------------------------------- recent files

void TForm1::AddRecentFile(const QString& path) {
    const QString full = QFileInfo(path).absoluteFilePath();
    FRecentFiles.removeAll(full);
    FRecentFiles.prepend(full);
    while (FRecentFiles.size() > kRecentFiles) FRecentFiles.removeLast();
    UpdateRecentMenu();
}

void TForm1::UpdateRecentMenu() {
    for (int i = 0; i < kRecentFiles; ++i) {
        QAction* a = RecentActions[static_cast<std::size_t>(i)];
        const bool used = i < FRecentFiles.size();
        a->setVisible(used);
        if (used) {
            // "&1" .. "&8": the number is the item's access key.
            QString name = FRecentFiles[i];
            a->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(
                name.replace(QLatin1Char('&'), QStringLiteral("&&"))));
        }
    }
    ClearRecent->setEnabled(!FRecentFiles.isEmpty());
    RecentSeparator->setVisible(!FRecentFiles.isEmpty());
}

void TForm1::OpenRecent(int index) {
    if (Busy() || index < 0 || index >= FRecentFiles.size()) return;
    // A file that has gone gives the usual message; the list keeps it, since the file
    // may come back (a drive not mounted yet).
    const QString path = FRecentFiles[index];
    FLastOpenName = path;
    OpenPicture(path);
}

void TForm1::ClearRecentClick() {
    FRecentFiles.clear();
    UpdateRecentMenu();
}
