#pragma once

#include <QDialog>

class TForm1;

// A tool dialog: modeless, on top of the main window, without title-bar buttons.
// Created hidden at start-up and only shown and hidden after that.
class TToolDialog : public QDialog {
    Q_OBJECT
public:
    TToolDialog(TForm1* main, const QString& caption, int clientWidth, int clientHeight);
    // Shows the dialog without blocking; one already shown comes to the front.
    void ShowModeless();
    // Where the settings put the dialog before it was first shown.
    void SetRestoredPosition(int left, int top);
    int StoredLeft() const;
    int StoredTop() const;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void reject() override {}
    TForm1* Main;

private:
    bool shownOnce_ = false;
    // Where the dialog goes when first shown: the settings place it (ApplyPlaces).
    int left_ = 0, top_ = 0;
};
