#include "src/handlers.h"
#include "src/main_window.h"

void on_write_bin_clicked(const std::shared_ptr<MainWindow>&) {}

void on_progress_timeout(const std::shared_ptr<MainWindow>&) {}
