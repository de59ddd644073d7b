#pragma once

// Runs the program: the Qt application, the main window and its event loop; ends the process with
// the loop's return value.
[[noreturn]] void run_application(int argc, char** argv);
