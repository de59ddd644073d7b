#include <QCoreApplication>
#include <gtest/gtest.h>

// The program opens its ports on the main thread of a Qt application; so do these tests.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
