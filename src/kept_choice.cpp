/*
 * Restores a combo's earlier choice by its text; an empty earlier choice is never restored.
 */
#include "src/kept_choice.h"

void choose_again(QComboBox& combo, const QString& chosen) {
    const int index = combo.findText(chosen);
    if (!chosen.isEmpty() && index >= 0) combo.setCurrentIndex(index);
}
