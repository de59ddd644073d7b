/*
 * Builds the main window's widgets, fills the device list once and gathers everything into a
 * shared MainWindow. Each signal is then wired to a handler through its own SlotObject, which is
 * parented to the window widget and holds a heap cell with a weak reference to the window. The
 * destructor deletes only objects left without a Qt parent.
 */
#include "src/main_window.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "src/close_guard.h"
#include "src/device_list.h"
#include "src/handlers.h"
#include "src/slot_object.h"

namespace {

// Checks every new object for null and passes it through, so that creation stays one expression.
template <class T>
T* created(T* object) {
    common::assume(object != nullptr, "a window object could not be created");
    return object;
}

void connect_handler(const std::shared_ptr<MainWindow>& window, QObject* sender, const char* signal,
                     SlotObject::Callback trampoline) {
    // Freed by slot_data_drop, which the receiver is given; weak, so a connection never keeps the
    // window alive.
    auto* cell = new std::weak_ptr<MainWindow>(window);
    auto* receiver = created(new SlotObject(&guarded(window->widget), trampoline, slot_data_drop, cell));
    QObject::connect(sender, signal, receiver, SLOT(slot_()), Qt::AutoConnection);
}

}  // namespace

MainWindow::~MainWindow() {
    // An object already deleted reads as null; one with a parent is deleted by that parent, not
    // here.
    const auto delete_orphan = [](auto& pointer) {
        if (!pointer.isNull() && pointer->parent() == nullptr) delete pointer.data();
    };
    // The widget goes first and takes every child laid out in it, so the later calls find those
    // null.
    delete_orphan(widget);
    delete_orphan(check_local_files_button);
    delete_orphan(flash_button);
    delete_orphan(write_bin_button);
    delete_orphan(scan_button);
    delete_orphan(devices_combo);
    delete_orphan(versions_combo);
    delete_orphan(progress_bar);
    devices.clear();
    delete_orphan(progress_timer);
}

std::shared_ptr<MainWindow> main_window_new(serial::Backend& backend, common::Clock& clock) {
    auto* widget = created(new QWidget());
    widget->setMinimumSize(300, 200);
    auto* column = created(new QVBoxLayout(widget));

    auto* row1 = created(new QHBoxLayout());
    auto* check_local_files_button = created(new QPushButton("Check local files"));
    auto* versions_combo = created(new QComboBox());
    row1->addWidget(versions_combo);
    row1->addWidget(check_local_files_button);
    column->addLayout(row1);

    auto* devices_combo = created(new QComboBox());
    auto* scan_button = created(new QPushButton("Scan"));
    auto* row2 = created(new QHBoxLayout());
    row2->addWidget(devices_combo);
    row2->addWidget(scan_button);
    column->addLayout(row2);

    // Scanned once before any handler is connected, so no index-change handler fires for the first
    // fill.
    std::map<std::string, tavrindevice::DeviceInfo> devices;
    fill_device_list(backend, devices, *devices_combo);

    auto* flash_button = created(new QPushButton("Flash"));
    column->addWidget(flash_button);
    auto* write_bin_button = created(new QPushButton("Write Bin"));
    column->addWidget(write_bin_button);
    auto* progress_bar = created(new QProgressBar());
    progress_bar->setMaximum(100);
    progress_bar->setValue(0);
    column->addWidget(progress_bar);
    progress_bar->hide();
    flash_button->hide();
    widget->show();

    // The timer has no parent, so the window's destructor deletes it.
    auto* progress_timer = created(new QTimer());

    auto window = std::make_shared<MainWindow>();
    window->widget = widget;
    window->check_local_files_button = check_local_files_button;
    window->flash_button = flash_button;
    window->write_bin_button = write_bin_button;
    window->scan_button = scan_button;
    window->devices_combo = devices_combo;
    window->versions_combo = versions_combo;
    window->progress_bar = progress_bar;
    window->devices = std::move(devices);
    window->progress_timer = progress_timer;
    // Backend and clock are borrowed: the caller must keep them alive as long as the window.
    window->backend = &backend;
    window->clock = &clock;

    connect_handler(window, check_local_files_button, SIGNAL(clicked(bool)), check_local_files_clicked_slot);
    connect_handler(window, flash_button, SIGNAL(clicked(bool)), flash_clicked_slot);
    connect_handler(window, write_bin_button, SIGNAL(clicked(bool)), write_bin_clicked_slot);
    connect_handler(window, scan_button, SIGNAL(clicked(bool)), scan_clicked_slot);
    // Both combos share one handler, which takes the raw slot data rather than a trampoline's
    // upgraded window.
    connect_handler(window, devices_combo, SIGNAL(currentIndexChanged(int)), on_combo_index_changed);
    connect_handler(window, versions_combo, SIGNAL(currentIndexChanged(int)), on_combo_index_changed);
    connect_handler(window, progress_timer, SIGNAL(timeout()), progress_timeout_slot);
    widget->installEventFilter(created(new CloseGuard(widget, window)));
    return window;
}
