/*
 * Runs every UI test inside one QApplication, after the application's own startup.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "app/Startup.h"

int main(int argc, char** argv) {
    // Keeps any platform already set, otherwise offscreen, so tests need no display.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    vq::ui::InitialiseApplication(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
