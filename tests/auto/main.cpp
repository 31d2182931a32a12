#include <gtest/gtest.h>

#include <QGuiApplication>

// The charts are drawn with Qt's painter and fonts, which need an application; no window
// is ever shown, so the offscreen platform serves unless another is asked for.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
