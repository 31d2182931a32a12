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
#include <cstring>
#include <stdexcept>
#include <utility>

#include "app/Unit1.h"
#include "common/Messages.h"
#include "dialogs/Unit2.h"
#include "dialogs/Unit3.h"
#include "dialogs/Unit5.h"
#include "document/PictureFile.h"
#include "platform/FileFilters.h"
#include "platform/QtHooks.h"

namespace {

QString Text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

void TForm1::OpenClick() {
    if (Busy()) return;
    // A name that has gone since is not offered again.
    if (!FLastOpenName.isEmpty() && !QFileInfo::exists(FLastOpenName)) FLastOpenName.clear();
    QString path =
        vq::ui::hooks().openFile(this, vq::ui::OpenPictureFilter(), DialogFolder(), FLastOpenName);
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
    // A project opens wherever a picture does: the dialog, a drop, the recent files, the
    // command line.
    if (vq::IsProjectPath(path.toStdString())) {
        OpenProjectFile(path);
        return;
    }
    vq::PictureLoadOptions options;
    options.dpi = FPdfDpi;
    int pages = 0;
    // A document of several pages (a scanner's TIFF, a PDF) asks which page, and a PDF
    // at what resolution; a single-page TIFF opens at once.
    const vq::PictureKind kind = vq::PictureKindOf(path.toStdString());
    if (kind == vq::PictureKind::Tiff || kind == vq::PictureKind::Pdf) {
        pages = vq::PictureFilePageCount(path.toStdString());
        const bool pdf = kind == vq::PictureKind::Pdf;
        if (pages > 1 || pdf) {
            if (!vq::ui::hooks().choosePage(this, pages, pdf, options.page, options.dpi)) return;
            if (pdf) FPdfDpi = options.dpi;
        }
    }
    // Asked last, right before the picture is replaced: a cancelled page choice asks
    // nothing.
    if (!MayDiscardResults(vq::msg::kUnsavedResultsOpen)) return;
    LoadPicture(path, options, pages);
}

bool TForm1::MayDiscardResults(const char* question) {
    // A project keeps its points itself: what may be lost is the project's changes.
    if (!FProjectPath.isEmpty()) {
        if (!ProjectUnsaved()) return true;
        const char* asked = std::strcmp(question, vq::msg::kUnsavedResults) == 0 ? vq::msg::kUnsavedProjectClose
                                                                 : vq::msg::kUnsavedProjectOpen;
        const int answer = vq::ui::hooks().ask(
            this, QString::fromUtf8(vq::msg::kAppTitle), QString::fromUtf8(asked),
            {QString::fromUtf8(vq::msg::kAnswerSave), QString::fromUtf8(vq::msg::kAnswerDontSave),
             QString::fromUtf8(vq::msg::kAnswerCancel)});
        if (answer == 0) return SaveProjectTo(FProjectPath);
        return answer == 1;
    }
    if (!FResultsUnsaved || PointCount() == 0) return true;
    const int answer = vq::ui::hooks().ask(
        this, QString::fromUtf8(vq::msg::kAppTitle), QString::fromUtf8(question),
        {QString::fromUtf8(vq::msg::kAnswerSave), QString::fromUtf8(vq::msg::kAnswerDontSave),
         QString::fromUtf8(vq::msg::kAnswerCancel)});
    // Saving that is cancelled or fails keeps the results, and the picture, as they are.
    if (answer == 0) return ExportAsked();
    return answer == 1;
}

void TForm1::LoadPicture(const QString& path, const vq::PictureLoadOptions& options,
                         int pageCount) {
    // The picture never changes under a running scan or correction.
    if (Busy()) return;
    // Decoded into a scratch picture first: a failure leaves every image, and the
    // caption, as they were, and frees whatever the decoder had allocated.
    vq::Image loaded;
    const vq::PictureLoadNotes notes = vq::LoadPictureFile(path.toStdString(), loaded, options);
    const vq::PictureKind kind = vq::PictureKindOf(path.toStdString());
    if (pageCount == 0 && (kind == vq::PictureKind::Tiff || kind == vq::PictureKind::Pdf)) {
        // Only for the caption: the page has opened, so a count that fails now says nothing
        // new about the file.
        try {
            pageCount = vq::PictureFilePageCount(path.toStdString());
        } catch (const std::exception&) {
            pageCount = 0;
        }
    }
    QString caption = QStringLiteral("Velquor [") + path + QStringLiteral("]");
    // Which page of a document of several is open.
    if (pageCount > 1)
        caption += QStringLiteral(" ") +
                   Text(vq::msg::Format(vq::msg::kCaptionPage, options.page, pageCount));
    // The file's bytes are kept for a project: read before anything changes, so a file
    // that cannot be read again leaves the window as it was.
    const vq::SourceFile file = vq::ReadSourceFile(path.toStdString());
    FPictureFolder = QFileInfo(path).absolutePath();
    AddRecentFile(path);
    vq::PictureSource source;
    source.path = QFileInfo(path).absoluteFilePath().toStdString();
    source.page = kind == vq::PictureKind::Tiff || kind == vq::PictureKind::Pdf ? options.page : 0;
    source.dpi = kind == vq::PictureKind::Pdf ? options.dpi : 0;
    source.width = loaded.width();
    source.height = loaded.height();
    TakeLoadedPicture(std::move(loaded), caption, QFileInfo(path).absoluteFilePath());
    SetSource(source, file);
    // A JPEG that ends early still opens, its missing part grey; a page of a damaged
    // document opens while the later ones are lost. The status bar says why.
    QString note;
    if (notes.truncated) note = QString::fromUtf8(vq::msg::kJpegTruncated);
    if (notes.damaged) note = QString::fromUtf8(vq::msg::kFileDamaged);
    StatusBar1->setPanelText(0, note);
}

QString TForm1::SuggestedName(const char* extension) const {
    if (FPicturePath.isEmpty()) return QString();
    return QFileInfo(FPicturePath).completeBaseName() + QString::fromUtf8(extension);
}

void TForm1::SetSource(const vq::PictureSource& source, const vq::SourceFile& file) {
    FDoc.source = source;
    FDoc.source.sha256 = file.sha256;
    FSourceBytes = file.bytes;
}

void TForm1::TakeLoadedPicture(vq::Image&& picture, const QString& caption, const QString& path) {
    setWindowTitle(caption);
    FPicturePath = path;
    // A new document: nothing of the last one's but the settings the controls hold.
    FDoc = vq::Document{};
    SyncDocument();
    FSourceBytes.reset();
    FProjectPath.clear();
    // The decoded picture becomes the working one; the previous picture's buffer goes with
    // it, not kept as a spare full-size copy, and no copy of the file's pixels stays beside
    // it (the history holds what undo needs).
    CorrectionImage = std::move(picture);
    WorkingImageChanged();

    FDragging = false;
    FPressPending = false;
    FPressedPoint = -1;
    // The pointer's place and values were the previous picture's.
    StatusBar1->setPanelText(3, QString());
    // The undo and redo steps belong to the previous picture.
    ClearHistory();
    ClearPart();

    MainImage->picture.resize(std::max(0, MainImage->width()), std::max(0, MainImage->height()));
    ScrollBar1->setValue(0);
    ScrollBar2->setValue(0);
    FViewLeft = 0;
    FViewTop = 0;
    FZoom = 10;
    FDoc.region.left = FDoc.region.top = FDoc.region.right = FDoc.region.bottom = 0;
    ShowRegion();
    FDoc.curve().scanned = false;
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
    if (!MayDiscardResults(vq::msg::kUnsavedResultsPaste)) return;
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
    const vq::SourceFile file = vq::SourceOfPicture(pasted);
    vq::PictureSource source;
    source.width = pasted.width();
    source.height = pasted.height();
    FPictureFolder.clear();
    TakeLoadedPicture(std::move(pasted), QStringLiteral("Velquor [クリップボード]"), QString());
    SetSource(source, file);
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
    const QString path = FRecentFiles[index];
    // A file that has gone is said so and leaves the list, and the open dialog no longer
    // offers its name.
    if (!QFileInfo::exists(path)) {
        FRecentFiles.removeAt(index);
        UpdateRecentMenu();
        if (FLastOpenName == path) FLastOpenName.clear();
        vq::ui::hooks().messageBox(
            this, QString::fromUtf8(vq::msg::kAppTitle),
            Text(vq::msg::Format(vq::msg::kRecentFileGone, path.toStdString())),
            vq::ui::BoxIcon::Error);
        return;
    }
    FLastOpenName = path;
    OpenPicture(path);
}

void TForm1::ClearRecentClick() {
    FRecentFiles.clear();
    UpdateRecentMenu();
}
