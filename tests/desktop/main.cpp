// The desktop tests need a QApplication before any widget exists.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Test windows never appear on the developer's screen, and listing the
    // tests at build time must work without a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
