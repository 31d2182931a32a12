/*
 * An event filter installed on the whole application that steps in only for ShortcutOverride
 * events sent to line edits in the watched window or in a non-modal window whose parent belongs to
 * it. When the key is not an editing key and an enabled action or shortcut under the window has
 * it, the filter ignores the event and swallows it, so the edit never claims the key.
 */
#include "platform/EditShortcuts.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QWidget>

namespace vq::ui {

WindowShortcutsOverEdits::WindowShortcutsOverEdits(QWidget* window)
    : QObject(window), window_(window) {
    qApp->installEventFilter(this);
}

WindowShortcutsOverEdits::~WindowShortcutsOverEdits() { qApp->removeEventFilter(this); }

bool WindowShortcutsOverEdits::EditKeeps(const QKeySequence& key) {
    static const QKeySequence::StandardKey kEditing[] = {
        QKeySequence::Copy, QKeySequence::Cut,  QKeySequence::Paste, QKeySequence::SelectAll,
        QKeySequence::Undo, QKeySequence::Redo, QKeySequence::Delete};
    for (QKeySequence::StandardKey k : kEditing)
        if (QKeySequence::keyBindings(k).contains(key)) return true;
    // A sequence of several chords can only match the standard bindings above.
    if (key.count() != 1) return false;
    const QKeyCombination c = key[0];
    // The keypad flag is dropped, so keypad Delete, Home and End count like the main keys.
    const Qt::KeyboardModifiers mods = c.keyboardModifiers() & ~Qt::KeypadModifier;
    switch (c.key()) {
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
        case Qt::Key_Home:
        case Qt::Key_End:
            return mods == Qt::NoModifier || mods == Qt::ShiftModifier;
        default:
            return false;
    }
}

bool WindowShortcutsOverEdits::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride) return false;
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (!edit) return false;
    QWidget* top = edit->window();
    if (top->isModal()) return false;
    // Besides the window itself, edits in windows whose parent lies inside it, such as its tool
    // dialogs, are covered.
    if (top != window_ && !(top->parentWidget() && top->parentWidget()->window() == window_))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const QKeySequence pressed(key->keyCombination());
    if (EditKeeps(pressed)) return false;
    bool command = false;
    // findChildren searches every level, so actions and shortcuts on any child widget count.
    for (const QAction* a : window_->findChildren<QAction*>())
        if (a->isEnabled() && a->shortcuts().contains(pressed)) command = true;
    for (const QShortcut* s : window_->findChildren<QShortcut*>())
        if (s->isEnabled() && s->keys().contains(pressed)) command = true;
    if (!command) return false;
    // Not taken by the edit: the shortcut runs its command, the edit never sees the key.
    key->ignore();
    return true;
}

}  // namespace vq::ui
