// The window's shortcuts while an edit box has the focus. A line edit claims many keys
// for itself: Ctrl+E, for one, moves its caret to the end of the line, so 数値化データ保存
// would never fire while the caret sits in a number box, and clicking the picture would
// not help. This filter gives every key that one of the window's commands has as its
// shortcut back to the command, except the keys that edit text.
#pragma once

#include <QKeySequence>
#include <QObject>

class QWidget;

namespace vq::ui {

class WindowShortcutsOverEdits : public QObject {
  public:
    // Watches the line edits of window and of the windows it owns (its tool dialogs, not
    // the modal ones, whose edits keep every key). Installed on the application; owned by
    // window.
    explicit WindowShortcutsOverEdits(QWidget* window);
    ~WindowShortcutsOverEdits() override;

    // The keys an edit keeps even where a command has them: copy, cut, paste, select all,
    // undo and redo, Delete, Backspace, Home and End (also with Shift).
    static bool EditKeeps(const QKeySequence& key);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* window_;
};

}  // namespace vq::ui
