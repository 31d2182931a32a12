// The questions the windows ask the user, behind replaceable functions so that tests
// can answer them (choose a file, see the exact message of a box).
#pragma once

#include <QColor>
#include <QString>
#include <functional>

class QWidget;

namespace vq::ui {

enum class BoxIcon { None, Error, Information };

struct Hooks {
    // Returns the chosen path, or an empty string when the user cancels.
    std::function<QString(QWidget* parent, const QString& filter, const QString& lastName)> openFile;
    std::function<QString(QWidget* parent, const QString& filter)> saveFile;
    std::function<void(QWidget* parent, const QString& title, const QString& text, BoxIcon icon)>
        messageBox;
    // Returns true and sets colour when the user confirms.
    std::function<bool(QWidget* parent, QColor& colour)> chooseColour;
};

// The hooks in force; defaults show the real dialogs.
Hooks& hooks();
void resetHooks();

}  // namespace vq::ui
