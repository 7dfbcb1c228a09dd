// The names every program registers before anything else runs, and the global
// symbol table that holds them.
#pragma once

#include <cstddef>
#include <span>

struct HoSymbol;

// One group of start-up names, in registration order.
struct HoStartupNameGroup {
    const char* title;
    std::span<const char* const> names;
};

// Every group, in registration order.
std::span<const HoStartupNameGroup> startupNameGroups();

// Number of start-up names over all groups.
size_t startupNameCount();

// Makes sure the global symbol table exists with every start-up name registered.
// The program's entry calls it first; any earlier use of the table does the same,
// and later calls do nothing.
void registerStartupNames();

// Whether `symbol` is one of the static start-up records.
bool isStartupSymbol(const HoSymbol* symbol);
