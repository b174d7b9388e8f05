#include "core/calibration/calibration_set.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "core/conversion/transform_file.hpp"
#include "core/settings/configuration.hpp"
#include "tests/support/error_message.hpp"
#include "tests/support/temporary_directory.hpp"

namespace lumaret {
namespace {

namespace fs = std::filesystem;

class CalibrationSet : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(data / "curves");
        fs::create_directory(data / "calibration");
        testing_support::write_file(data / "curves" / "portra.curves", "curves");
        testing_support::write_file(data / "calibration" / "Default.calibration", "matrices");
        testing_support::write_file(configuration_file(), "[films]\nPortra = \"portra.curves\"\n"
                                                          "[calibration]\nDefault = \"Default.calibration\"\n");
        for (int i = 0; i < 18; ++i) {
            if (i < 9)
                matrices.transform_linear.push_back(i), matrices.cct_linear.push_back(-i),
                    matrices.scene_linear.push_back(2 * i);
            matrices.transform_polynomial.push_back(0.5 * i);
            matrices.cct_polynomial.push_back(-0.5 * i);
            matrices.scene_polynomial.push_back(0.25 * i);
        }
    }

    std::string configuration_file() const { return (data / "default.toml").string(); }
    std::string save(const std::string& name) const
    {
        return save_calibration_set(configuration_file(), (data / "curves").string(),
                                    (data / "calibration").string(), name, matrices);
    }
    configuration settings() const
    {
        return read_configuration(configuration_file(), (data / "curves").string(), (data / "calibration").string());
    }

    testing_support::temporary_directory data;
    calibration_matrices matrices;
};

TEST_F(CalibrationSet, NamesBecomeSafeUniqueFileNames)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Film Scan 1", "Film-Scan-1.calibration"},
        {"two  spaces", "two--spaces.calibration"},
        {"../../etc/passwd", ".._.._etc_passwd.calibration"},
        {"a/b", "a_b.calibration"},
        {"a_b", "a_b-2.calibration"},  // "a/b" has that file already
        {"Film Scan 1", "Film-Scan-1.calibration"},  // the same set again: its own file
        {"Film-Scan 1", "Film-Scan-1-2.calibration"},
        {"Lumière «Portra»", "Lumière-«Portra».calibration"},
    };
    for (const auto& [name, file_name] : cases) {
        EXPECT_EQ(save(name), file_name) << name;
        EXPECT_TRUE(fs::is_regular_file(data / "calibration" / file_name)) << name;
        EXPECT_EQ(settings().calibration.at(name), (data / "calibration" / file_name).string());
    }
    double transform[18], cct[18];
    ASSERT_TRUE(read_transform_matrix((data / "calibration" / "a_b-2.calibration").string(), true, transform, cct));
    EXPECT_EQ(transform[17], 8.5);
    EXPECT_EQ(std::distance(fs::directory_iterator(data / "calibration"), {}), 8);  // with Default
}

TEST_F(CalibrationSet, NothingIsRegisteredWhenTheSetCannotBeStored)
{
    const std::string before = testing_support::read_file(configuration_file());
    EXPECT_EQ(testing_support::error_message([&] { save(".."); }),
              "The calibration set needs a name that can be a file name, not \"..\".");
    EXPECT_EQ(testing_support::error_message([&] { save(""); }),
              "The calibration set needs a name that can be a file name, not \"\".");

    // The calibration folder is gone: the transform file cannot be written.
    fs::remove_all(data / "calibration");
    fs::create_directory(data / "calibration");
    testing_support::write_file(data / "calibration" / "Default.calibration", "matrices");
    fs::create_directory(data / "calibration" / "Studio.calibration");  // a folder where the file should go
    EXPECT_NE(testing_support::error_message([&] { save("Studio"); }).find("Unable to write calibration file"),
              std::string::npos);
    EXPECT_EQ(testing_support::read_file(configuration_file()), before);
}

}  // namespace
}  // namespace lumaret
