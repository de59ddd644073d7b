#include <QApplication>
#include <gtest/gtest.h>

// Qt's platform plugin keeps screens and fonts for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libqoffscreen.so\nleak:libQt5Gui.so\nleak:libfontconfig.so\nleak:libdbus-1.so\n";
}

// The window tests need one application object for the whole program.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
