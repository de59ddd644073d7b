/*
 * Refills the version list from the local files on a click, keeping the chosen version when it is
 * still listed.
 */
#include <QString>

#include "src/handlers.h"
#include "src/kept_choice.h"
#include "src/main_window.h"
#include "tavrinfile/resources.h"

void on_check_local_files_clicked(const std::shared_ptr<MainWindow>& window) {
    QComboBox& combo = guarded(window->versions_combo);
    // Taken before clearing, which empties the current text.
    const QString chosen = combo.currentText();
    combo.clear();
    for (const std::string& name : tavrinfile::list_local_versions()) {
        combo.addItem(QString::fromStdString(name));
    }
    choose_again(combo, chosen);
}
