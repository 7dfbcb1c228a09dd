// Entry of every test program: starts the system services as the game does, but
// keeps the current directory, so tests find their files where CTest runs them.
#include <gtest/gtest.h>

#include "engine/ksystem.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    KSystem::StartOptions options;
    options.changeDirectory = false;
    KSystem::initialize(options);
    return RUN_ALL_TESTS();
}
