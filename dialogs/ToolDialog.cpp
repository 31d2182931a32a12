#include "dialogs/ToolDialog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include "app/Unit1.h"

TToolDialog::TToolDialog(TForm1* main, const QString& caption, int clientWidth, int clientHeight)
    : QDialog(main, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                        Qt::WindowTitleHint),
      Main(main) {
    setWindowTitle(caption);
    setModal(false);
    setFixedSize(clientWidth, clientHeight);
}

void TToolDialog::ShowModeless() {
    if (!shownOnce_) {
        shownOnce_ = true;
        QPoint wanted(left_, top_);
        // A place stored on a screen that is no longer there is moved onto the
        // nearest screen; the settings keep what the user stored until the next save.
        QScreen* screen = QGuiApplication::screenAt(wanted);
        if (!screen) {
            screen = QGuiApplication::primaryScreen();
            if (screen) {
                QRect g = screen->availableGeometry();
                wanted.setX(std::clamp(wanted.x(), g.left(), std::max(g.left(), g.right() - width())));
                wanted.setY(std::clamp(wanted.y(), g.top(), std::max(g.top(), g.bottom() - height())));
            }
        }
        move(wanted);
    }
    show();
    raise();
}

void TToolDialog::SetRestoredPosition(int left, int top) {
    left_ = left;
    top_ = top;
    if (shownOnce_) move(left, top);
}

int TToolDialog::StoredLeft() const { return shownOnce_ ? pos().x() : left_; }
int TToolDialog::StoredTop() const { return shownOnce_ ? pos().y() : top_; }

void TToolDialog::keyPressEvent(QKeyEvent* e) {
    // Escape does not close a tool dialog: it ends only through its own buttons.
    if (e->key() == Qt::Key_Escape) return;
    QDialog::keyPressEvent(e);
}
