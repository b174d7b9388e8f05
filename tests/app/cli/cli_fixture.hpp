#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/negatives.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temporary_directory.hpp"

namespace testing_support {

inline const std::string CONFIGURATION = LUMARET_RESOURCES_PATH "/default.toml";
inline const std::string FILM = "Kodak Portra 400";

// The real lumaret-cli, run in a folder of the test's own that is also its home.
class cli_fixture : public ::testing::Test {
protected:
    process_result cli(const std::vector<std::string>& arguments) const
    {
        return run_process(LUMARET_CLI, arguments, {{"HOME", folder.path().string()}}, folder.path());
    }

    // A generated negative in the folder: a scanned frame of a picture unless another scene is asked.
    std::filesystem::path negative(const std::string& name,
                                   lumaret::fixtures::scene_kind scene = lumaret::fixtures::scene_kind::PICTURE,
                                   int width = 600, int height = 400) const
    {
        lumaret::fixtures::negative_parameters parameters =
            scene == lumaret::fixtures::scene_kind::PICTURE ? scanned_frame() : small_negative();
        parameters.width = width;
        parameters.height = height;
        std::filesystem::create_directories((folder / name).parent_path());
        lumaret::fixtures::make_negative(scene, parameters, folder / name);
        return folder / name;
    }

    temporary_directory folder;
};

}  // namespace testing_support
