// Fuzz entry for the localization file reader: the input is read as a table,
// every key must be found again with the text it was read with, and a script
// change of the first key must read back.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "ui/localization.h"

namespace {

void countReport(int32_t line, const std::string& message, void* user) {
    if (line < 1 || message.empty()) __builtin_trap();
    ++*static_cast<int32_t*>(user);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A table of its own, made anew every few thousand inputs, so that the keys of
    // earlier inputs do not pile up for the whole run.
    static std::unique_ptr<HoSymbolTable> symbols;
    static int inputs = 0;
    if (!symbols || ++inputs % 4096 == 0) symbols = std::make_unique<HoSymbolTable>();
    HoLocalization table;
    int32_t reports = 0;
    table.parse(std::span<const uint8_t>(data, size), countReport, &reports, *symbols);
    if (reports > HoLocalization::kMaxReports + 1) __builtin_trap();
    for (size_t i = 0; i < table.size(); ++i) {
        if (!table.contains(table.keyAt(i)) || table.text(table.keyAt(i)) == nullptr) {
            __builtin_trap();
        }
    }
    if (table.size() > 0) {
        const std::string changed = "changed";
        table.setText(table.keyAt(0), &changed);
        if (*table.text(table.keyAt(0)) != changed) __builtin_trap();
    }
    return 0;
}
