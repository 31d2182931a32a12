// Projects (.vqp): the document saved whole and opened again, and applied to another
// picture as a template.
#include <QFileInfo>
#include <stdexcept>
#include <utility>

#include "app/Unit1.h"
#include "common/Messages.h"
#include "platform/FileFilters.h"
#include "platform/QtHooks.h"

namespace {

QString Caption(const QString& path) {
    return QStringLiteral("Velquor [") + path + QStringLiteral("]");
}

}  // namespace

void TForm1::SyncDocument() {
    const vq::ScanSettings s = CurrentSettings().scan;
    FDoc.calibration = vq::CalibrationOf(s);
    // The split the track bar shows; one kept from the settings file for a later region
    // is not the document's.
    FDoc.calibration.split = TrackBar1->value();
    FDoc.curve().settings = vq::CurveSettingsOf(s);
}

void TForm1::ShowDocumentSettings() {
    vq::ScanSettings s = CurrentSettings().scan;
    vq::StoreInto(s, FDoc.calibration, FDoc.curve().settings);
    ApplyScanSettings(s);
    // The split's range is the region's columns.
    FPendingSplit = FDoc.calibration.split;
    RegionChanged();
}

void TForm1::MarkProjectSaved() {
    SyncDocument();
    FSavedProjectJson = vq::ProjectJson(FDoc, std::string(), 0, 0);
    FSavedPictureVersion = FPicture.Version();
}

bool TForm1::ProjectUnsaved() {
    if (FProjectPath.isEmpty()) return false;
    SyncDocument();
    return FPicture.Version() != FSavedPictureVersion ||
           vq::ProjectJson(FDoc, std::string(), 0, 0) != FSavedProjectJson;
}

void TForm1::OpenProjectClick() {
    if (Busy()) return;
    const QString path =
        vq::ui::hooks().openFile(this, vq::ui::ProjectFilter(), DialogFolder(), FProjectPath);
    if (path.isEmpty()) return;
    RememberFolder(path);
    OpenProjectFile(path);
}

void TForm1::OpenProjectFile(const QString& path) {
    if (Busy()) return;
    if (!MayDiscardResults(vq::msg::kUnsavedResultsOpen)) return;
    // Read and checked whole before anything of the window changes.
    vq::Project project;
    {
        LongOperation busy(this);
        project = vq::ReadProject(path.toStdString());
    }
    const QString full = QFileInfo(path).absoluteFilePath();
    FPictureFolder = QFileInfo(full).absolutePath();
    AddRecentFile(full);
    TakeLoadedPicture(std::move(project.corrected), Caption(full),
                      QString::fromStdString(project.document.source.path));
    FDoc = std::move(project.document);
    FSourceBytes = std::move(project.sourceBytes);
    ShowDocumentSettings();
    PointsChanged();
    // Points that a scan found can be saved as they are.
    FExportEnabled = FDoc.curve().scanned || PointCount() > 0;
    FProjectPath = full;
    MarkProjectSaved();
    UpdateCommandStates();
    RenderView();
    RenderOverview();
    for (const std::string& warning : project.warnings)
        vq::ui::hooks().messageBox(this, QString::fromUtf8(vq::msg::kAppTitle),
                                   QString::fromStdString(warning), vq::ui::BoxIcon::Warning);
}

void TForm1::SaveProjectClick() {
    if (FProjectPath.isEmpty()) {
        SaveProjectAsClick();
        return;
    }
    SaveProjectTo(FProjectPath);
}

void TForm1::SaveProjectAsClick() {
    if (Busy() || !PictureOpened()) return;
    const QString offered =
        FProjectPath.isEmpty() ? SuggestedName(".vqp") : QFileInfo(FProjectPath).fileName();
    const QString chosen =
        vq::ui::hooks().saveFile(this, vq::ui::ProjectFilter(), DialogFolder(), offered);
    if (chosen.isEmpty()) return;
    RememberFolder(chosen);
    SaveProjectTo(chosen);
}

bool TForm1::SaveProjectTo(const QString& chosen) {
    if (Busy()) return false;
    if (!PictureOpened() || CorrectionImage.empty())
        throw std::runtime_error(vq::msg::kNoPictureForProject);
    // A name typed without the extension gets it, so the file opens again as a project.
    QString path = chosen;
    if (!vq::IsProjectPath(path.toStdString())) path += QStringLiteral(".vqp");
    SyncDocument();
    {
        LongOperation busy(this);
        vq::WriteProject(path.toStdString(), FDoc, FSourceBytes, CorrectionImage);
    }
    FProjectPath = QFileInfo(path).absoluteFilePath();
    MarkProjectSaved();
    // The points are kept in the project.
    FResultsUnsaved = false;
    setWindowTitle(Caption(FProjectPath));
    AddRecentFile(FProjectPath);
    return true;
}

void TForm1::ApplyTemplateClick() {
    if (Busy() || !PictureOpened()) return;
    const QString path =
        vq::ui::hooks().openFile(this, vq::ui::ProjectFilter(), DialogFolder(), QString());
    if (path.isEmpty()) return;
    RememberFolder(path);
    ApplyTemplateFile(path);
}

void TForm1::ApplyTemplateFile(const QString& path) {
    if (Busy() || !PictureOpened()) return;
    // Everything is checked before the picture changes: the template, and that it was made
    // on a picture of this size.
    const vq::Document tmpl = vq::ReadTemplate(path.toStdString());
    vq::CheckTemplateSize(tmpl, CorrectionImage.width(), CorrectionImage.height());
    if (Mode() != ModeRegion) EndTool();
    {
        LongOperation busy(this);
        PushUndo();
        // The corrections are made anew, by their parameters, on this picture, after those it
        // had already.
        std::vector<vq::CorrectionStep> corrections = FDoc.corrections;
        for (const vq::CorrectionStep& step : tmpl.corrections) {
            vq::ApplyCorrection(step, CorrectionImage, RowProgress(true));
            WorkingImageChanged();
            corrections.push_back(step);
        }
        vq::ApplyTemplate(tmpl, FDoc);
        FDoc.corrections = std::move(corrections);
        ClearResults();
        ShowDocumentSettings();
        PointsChanged();
    }
    RenderOverview();
    // Then scanned, as the template's settings say.
    ToolButton7Click();
}
