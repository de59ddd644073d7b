#include "src/handlers.h"
#include "src/main_window.h"

void on_flash_clicked(const std::shared_ptr<MainWindow>&) {}
