// Leak-checker suppressions of the drawing tests: libraries below SDL that keep allocations.
//
// SDL's video start-up connects to the session bus through libdbus, which keeps
// its connection data until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
