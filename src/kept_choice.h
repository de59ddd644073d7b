#pragma once

#include <QComboBox>
#include <QString>

// Chooses `chosen` again after the combo was refilled, when it is still listed, so that a refill
// never moves the operator's choice; otherwise the refill's own choice stays.
void choose_again(QComboBox& combo, const QString& chosen);
