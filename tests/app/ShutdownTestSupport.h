#pragma once
// Pieces of the tests that interrupt work on its way: the watchdog, and the process's resident
// memory.
#include "Watchdog.h"

#include <QtGlobal>

// VmRSS of /proc/self/status in bytes; 0 when it cannot be read.
qint64 ResidentBytes();

// Growth of the resident memory that still counts as flat: a runaway wait grows by gigabytes.
inline constexpr qint64 FlatMemoryBytes = qint64(256) * 1024 * 1024;
