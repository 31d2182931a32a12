// The questions the windows ask the user, behind replaceable functions so that tests
// can answer them (choose a file, see the exact message of a box).
#pragma once

#include <QColor>
#include <QStringList>
#include <QString>
#include <functional>

class QFileDialog;
class QWidget;

namespace vq::ui {

enum class BoxIcon { None, Error, Information, Warning };

struct Hooks {
    // Returns the chosen path, or an empty string when the user cancels. The dialog
    // starts in folder, with name (a file name or a whole path) chosen when given.
    std::function<QString(QWidget* parent, const QString& filter, const QString& folder, const QString& name)>
        openFile;
    // The save dialog starts in folder with name (a file name, "" for none) offered.
    std::function<QString(QWidget* parent, const QString& filter, const QString& folder,
                          const QString& name)>
        saveFile;
    std::function<void(QWidget* parent, const QString& title, const QString& text, BoxIcon icon)>
        messageBox;
    // A question with its answers as buttons, the first the default; returns the index of
    // the answer, or -1 when the box is closed without one (Esc, the close box).
    std::function<int(QWidget* parent, const QString& title, const QString& text, const QStringList& answers)>
        ask;
    // Which page of a document of pageCount pages to open, and for a PDF (resolution
    // true) at how many dpi; page and dpi come in with their defaults. False: cancelled.
    std::function<bool(QWidget* parent, int pageCount, bool resolution, int& page, int& dpi)> choosePage;
    // Returns true and sets colour when the user confirms.
    std::function<bool(QWidget* parent, QColor& colour)> chooseColour;
};

// The open dialog as the default openFile shows it: any name may be typed, the filter's
// patterns list the files, and it starts in folder with name chosen when given.
void SetUpOpenDialog(QFileDialog& dialog, const QString& filter, const QString& folder,
                     const QString& name);

// The hooks in force; defaults show the real dialogs.
Hooks& hooks();
void resetHooks();

}  // namespace vq::ui
