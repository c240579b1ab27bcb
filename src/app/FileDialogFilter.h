#pragma once
// File dialogs take their filters as "text|pattern|text|pattern". The patterns match names
// whatever their case, so a "*.RVDB" filter also shows "x.rvdb"; "*.*" matches every name.
#include <QStringList>

QStringList FileDialogNameFilters(const QString& Filter);
