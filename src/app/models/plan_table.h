#pragma once

#include <QString>

// The sizes of an instance estimated from its plan id, for records whose backend gives none: a list of
// rules (exact ids, patterns, prefixes) tried in order, the first that applies giving the sizes.
namespace PlanTable {

// Processor count, memory and disk in gigabytes.
struct Sizes {
    int cpu = 0;
    int memory = 0;
    int storage = 0;
};

// 0 / 0 / 0 for an id no rule knows.
Sizes sizesFor(const QString& planId);

} // namespace PlanTable
