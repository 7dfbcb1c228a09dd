// A test that runs inside a game folder: while it runs, the folder is the data
// path and the current directory and the file system holds only the
// plain-directory archive; afterwards the data path, the current directory and
// the file system are put back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/ksystem.h"
#include "engine/resource_archive.h"

class GameFolderTest : public ::testing::Test {
protected:
    // Makes `folder` the game folder of this test (call it from SetUp).
    void enterGameFolder(const std::filesystem::path& folder) {
        savedDataPath_ = KSystem::dataPath();
        savedDirectory_ = std::filesystem::current_path();
        entered_ = true;
        KSystem::setDataPath(folder.string(), true);
        unmountAll();
        createDirectArchive();
    }

    void TearDown() override {
        if (!entered_) return;
        unmountAll();
        createDirectArchive();
        KSystem::setDataPath(savedDataPath_, false);
        std::filesystem::current_path(savedDirectory_);
    }

    // A new, empty folder for this test: `group`/Suite.Test under the work folder.
    static std::filesystem::path freshTestFolder(const std::string& group) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        const std::filesystem::path folder = std::filesystem::path(LUMINDRA_TEST_WORK) / group / name;
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        return folder;
    }

private:
    std::string savedDataPath_;
    std::filesystem::path savedDirectory_;
    bool entered_ = false;
};
