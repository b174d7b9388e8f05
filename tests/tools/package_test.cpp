// The Debian package as cpack builds it from this build tree, read with dpkg-deb.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/process.hpp"
#include "tests/support/temporary_directory.hpp"

namespace {

namespace fs = std::filesystem;

// Builds the package into a directory of its own and checks its file list and dependencies. It
// needs a configured and built tree, because cpack packs what that tree installs.
TEST(Package, DebianPackageHoldsTheApplication)
{
    const testing_support::temporary_directory folder;
    const auto built = testing_support::run_process(
        "/usr/bin/cpack", {"-G", "DEB", "--config", PROJECT_BINARY_DIR "/CPackConfig.cmake", "-B", folder.path()},
        {}, folder.path());
    ASSERT_EQ(built.exit_code, 0) << built.output;
    // Stays empty when cpack reports success but leaves no .deb at the top of the folder; the
    // assertion below then shows its output.
    fs::path package;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        if (entry.path().extension() == ".deb")
            package = entry.path();
    ASSERT_FALSE(package.empty()) << built.output;

    const std::string contents =
        testing_support::run_process("/usr/bin/dpkg-deb", {"--contents", package.string()}, {}, folder.path()).output;
    // Paths in the listing start with a dot: a prefix of "/usr" makes "./usr/bin/lumaret".
    const std::string prefix = "." INSTALL_PREFIX;
    for (const char* file :
         {"/bin/lumaret", "/bin/lumaret-cli", "/share/lumaret/default.toml", "/share/lumaret/calibration/Default.calibration",
          "/share/lumaret/curves/kodak_portra_400.curves", "/share/applications/lumaret.desktop",
          "/share/icons/hicolor/16x16/apps/lumaret.png", "/share/icons/hicolor/48x48/apps/lumaret.png",
          "/share/icons/hicolor/256x256/apps/lumaret.png", "/share/man/man1/lumaret.1.gz",
          "/share/man/man1/lumaret-cli.1.gz"})
        EXPECT_NE(contents.find(prefix + file + "\n"), std::string::npos) << file << "\n" << contents;
    // Satisfied by one executable file owned by root; it does not say which.
    EXPECT_NE(contents.find("-rwxr-xr-x root/root"), std::string::npos);

    const std::string depends =
        testing_support::run_process("/usr/bin/dpkg-deb", {"--field", package.string(), "Depends"}, {}, folder.path())
            .output;
    // Matches parts of names, so a package name with a version suffix still counts.
    for (const char* library : {"libraw", "libtiff", "liblcms2", "libglfw3", "libopencv-core"})
        EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
}

}  // namespace
