/*
 * Runs the Qt application with a main window over the system's serial ports, then tears both down
 * and exits with the event loop's code.
 */
#include "src/application.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/clock.h"
#include "serial/qt_backend.h"
#include "src/main_window.h"

void run_application(int argc, char** argv) {
    // Qt keeps references to the count and the array for the application's lifetime.
    std::vector<std::string> arguments(argv, argv + argc);
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    // QApplication takes the count by reference, so it gets a copy it may change.
    int count = argc;

    int code = 0;
    {
        auto application = std::make_unique<QApplication>(count, pointers.data());
        serial::QtBackend backend;
        std::shared_ptr<MainWindow> window = main_window_new(backend, common::system_clock());
        code = QApplication::exec();
        // Released before the application, as the window's destructor deletes widgets.
        window.reset();
        application.reset();
    }
    std::fflush(stdout);
    std::exit(code);
}
