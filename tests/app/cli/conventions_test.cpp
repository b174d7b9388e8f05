// What a user of the command line expects of any program: switches that turn off,
// hints in the terms of what they use, file names of any bytes, the umask, and no
// debris after an interruption.
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/app/cli/cli_fixture.hpp"
#include "tests/support/file_size_limit.hpp"

namespace {

namespace fs = std::filesystem;
namespace fixtures = lumaret::fixtures;
using testing_support::CONFIGURATION;
using testing_support::FILM;
using testing_support::read_file;
using testing_support::write_file;
using Cli = testing_support::cli_fixture;

// A plain byte search, so a part that is not valid UTF-8 matches as well. An empty part would
// match any text.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Temporary files of ours left in a folder.
int leftovers_in(const fs::path& folder)
{
    int count = 0;
    // Looks at this folder only, not at its subfolders. Each match adds 1:
    // ".frame.tiff.lumaret-Ab12Cd" counts, "big.tiff" does not.
    for (const auto& entry : fs::directory_iterator(folder))
        count += contains(entry.path().filename().string(), ".lumaret-");
    return count;
}

TEST_F(Cli, SwitchesOfTheConfigurationTurnOffAndNameTheirKey)
{
    // The test edits its configuration, so it works on a copy. The copy has to be recursive, as
    // the calibration files lie in a subfolder.
    fs::copy(LUMARET_RESOURCES_PATH, folder / "data", fs::copy_options::recursive);
    const std::string configuration = (folder / "data" / "default.toml").string();
    // The leading newline puts the header on a line of its own however the shipped file ends. TOML
    // takes a table header only once, so this needs a shipped file without an [output] table.
    write_file(configuration, read_file(configuration) + "\n[output]\nlinear = true\n");
    const std::string text = read_file(configuration);
    // "[processing]" and its newline are 13 characters, so the keys land directly below the header
    // and belong to that table. The header has to stand in the file exactly as searched for.
    write_file(configuration, std::string(text).insert(text.find("[processing]\n") + 13,
                                                       "mirror = true\nfull_size = true\n"));
    const fs::path input = negative("frame.dng");

    // The conflict is between a key of the file and a switch of the command line, so the message
    // has to name both, and both ways out.
    const auto refused = cli({"convert", "--config", configuration, "--film", FILM, "--color-model", "density",
                              input.string()});
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_TRUE(contains(refused.output, "the configuration's [output] linear = true needs the scene colour model: "
                                         "give --no-linear, or --color-model scene"))
        << refused.output;

    // The same conflict, now lifted by --no-linear. The other switches have to win over mirror and
    // full_size in the file in the same way.
    const auto switched_off = cli({"convert", "--config", configuration, "--film", FILM, "--color-model", "density",
                                   "--no-linear", "--no-full-size", "--no-mirror", "--no-color-correction",
                                   "-o", (folder / "off.tiff").string(), input.string()});
    EXPECT_EQ(switched_off.exit_code, 0) << switched_off.output;
    // Without the switches the file's keys hold, and linear = true passes only if the colour model
    // used by default is scene. Full size has four times the pixels. The check below asks for just
    // over three times the bytes, which leaves room for the parts of a file that do not grow with
    // the picture.
    const auto on = cli({"convert", "--config", configuration, "--film", FILM, "-o", (folder / "on.tiff").string(),
                         input.string()});
    EXPECT_EQ(on.exit_code, 0) << on.output;
    // Full size is twice the width and height of half size.
    EXPECT_GT(fs::file_size(folder / "on.tiff"), 3 * fs::file_size(folder / "off.tiff"));
}

TEST_F(Cli, HintsSpeakOfTheColourModelInUse)
{
    const fs::path input = negative("frame.dng");
    // Eight stops are a factor of 2^8 = 256, enough to push the whole crop to one value. That is
    // worth a warning but is no failure, so the exit code stays 0.
    const auto white = cli({"convert", "--config", CONFIGURATION, "--film", FILM, "--color-model", "scene",
                            "--neutral", "none", "--exposure", "8", "--crop", "0.1,0.2,0.9,0.8", input.string()});
    EXPECT_EQ(white.exit_code, 0) << white.output;
    EXPECT_TRUE(contains(white.output, "came out as one constant value; check the exposure (+8.00 EV; --exposure auto "
                                       "picks one per frame)"))
        << white.output;
    EXPECT_FALSE(contains(white.output, "--dmin"));

    // A switch that has no effect with the chosen model is reported, and the conversion still goes
    // through.
    const auto ignored = cli({"convert", "--config", CONFIGURATION, "--film", FILM, "--color-model", "density",
                              "--exposure", "1", input.string()});
    EXPECT_EQ(ignored.exit_code, 0) << ignored.output;
    EXPECT_TRUE(contains(ignored.output, "--exposure applies to the scene colour model only (--color-model scene); "
                                         "the density model has none and ignores it"))
        << ignored.output;
}

// A clear frame or the rebate is no neutral: said, never silently ignored.
TEST_F(Cli, ANeutralRegionOfBareFilmIsNamed)
{
    const fs::path clear = negative("clear.dng", fixtures::scene_kind::CLEAR_FRAME);
    const fs::path frame = negative("frame.dng");
    // The one clear frame gives both the film base and the neutral. Nothing usable is left to
    // balance on, so the run fails with 1, where a bad configuration gives 2. The region comes
    // back with three decimals, 0.3 as 0.300.
    const auto refused = cli({"convert", "--config", CONFIGURATION, "--film", FILM, "--base-from", clear.string(),
                              "--neutral-from", clear.string() + ":0.3,0.3,0.7,0.7", frame.string()});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_TRUE(contains(refused.output, "--neutral-from \"" + clear.string() +
                                             "\" at 0.300,0.300,0.700,0.700: the region holds only film base (no "
                                             "image); pick a grey part of the picture"))
        << refused.output;

    // The same region given by --neutral, read on the converted frame itself, is only dropped with
    // a warning: the positive is still written.
    const auto warned = cli({"convert", "--config", CONFIGURATION, "--film", FILM, "--base-from", clear.string(),
                             "--neutral", "0.3,0.3,0.7,0.7", "-o", (folder / "bare.tiff").string(), clear.string()});
    EXPECT_EQ(warned.exit_code, 0) << warned.output;
    const std::string not_used = fmt::format("\"{}\": 1 neutral region held only film base (no image) and was not used: "
                                             "pick grey parts of the picture",
                                             clear.string());
    EXPECT_TRUE(contains(warned.output, not_used))
        << warned.output;
}

// A file whose own name looks like FILE:REGION is that file; any bytes make a name.
TEST_F(Cli, FileNamesAreTakenAsTheyAre)
{
    // Split at its colon, this name would be a file "roll 12" with the region "0,1.dng". It has to
    // be found as a whole file first.
    const fs::path clear = negative("roll 12:0,1.dng", fixtures::scene_kind::CLEAR_FRAME);
    // In UTF-8 the byte E9 opens a sequence of three bytes, and the "m" after it cannot continue
    // one, so the name is not valid text. The file system has to accept such names, as those of
    // Linux do.
    const fs::path frame = negative("fr\xe9me.dng");
    const auto converted = cli({"convert", "--config", CONFIGURATION, "--film", FILM, "--base-from", clear.string(),
                                frame.string()});
    EXPECT_EQ(converted.exit_code, 0) << converted.output;
    EXPECT_TRUE(contains(converted.output, "film base measured on \"" + clear.string() + "\""));
    // The positive's own name keeps the raw byte. Only the text stored inside it gets the
    // replacement character U+FFFD, whose bytes are EF BF BD.
    EXPECT_TRUE(fs::is_regular_file(folder / "fr\xe9me.tiff"));
    // The recipe in the positive names the file with the byte that is not UTF-8 replaced.
    EXPECT_TRUE(contains(read_file(folder / "fr\xe9me.tiff"), "fr\xef\xbf\xbdme.dng"));
}

TEST_F(Cli, PositivesFollowTheUmaskAndAReplacedOneKeepsItsMode)
{
    const fs::path input = negative("frame.dng");
    // The umask belongs to the whole process and is inherited by its children. It is put back
    // before the first assertion, since a failing ASSERT leaves the test at once and would pass
    // 027 on to later tests.
    const mode_t previous = ::umask(027);
    const auto converted = cli({"convert", "--config", CONFIGURATION, "--film", FILM, input.string()});
    ::umask(previous);
    ASSERT_EQ(converted.exit_code, 0) << converted.output;
    const fs::path positive = folder / "frame.tiff";
    // A new file asks for 0666, and 0666 without the bits of 027 is 0640. The mask with perms::all
    // drops the set-id and sticky bits from the comparison.
    EXPECT_EQ(fs::status(positive).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // 0600 is not what a usual umask such as 022 would give (0644), so the second run shows that
    // the mode came from the file it replaced.
    fs::permissions(positive, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(cli({"convert", "--config", CONFIGURATION, "--film", FILM, input.string()}).exit_code, 0);
    EXPECT_EQ(fs::status(positive).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// Stopped while a positive is being written, or past the file size limit: no
// temporary file stays behind, and a later run of the folder does not list one.
TEST_F(Cli, InterruptedConversionsLeaveNoTemporaryFile)
{
    // Twelve million pixels at full size, with deflate, keep the writing going long enough to be
    // caught.
    const fs::path input = negative("big.dng", fixtures::scene_kind::PICTURE, 4000, 3000);
    const fs::path output = folder / "out";
    fs::create_directory(output);
    for (const int signal : {SIGTERM, SIGINT}) {
        // Started without waiting for its end, so that the folder can be watched while it runs.
        testing_support::running_process running = testing_support::start_process(
            LUMARET_CLI,
            {"convert", "--config", CONFIGURATION, "--film", FILM, "--full-size", "--compression", "deflate", "-o",
             output.string(), input.string()},
            {{"HOME", folder.path().string()}}, folder.path());
        // Stopped once its temporary file exists; a run that finishes first proves nothing and is not counted.
        bool caught = false;
        // Ends the watch even if the program stops before it has made any file.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!caught && !fs::exists(output / "big.tiff") && std::chrono::steady_clock::now() < give_up) {
            caught = leftovers_in(output) > 0;
            if (!caught)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (caught)
            ::kill(running.pid, signal);
        // The program has to be gone before the folder is checked, as it removes its temporary
        // file after the signal arrives. A run that was not caught is waited for as well.
        const testing_support::process_result result = testing_support::wait_for(running);
        EXPECT_EQ(leftovers_in(output), 0) << "after signal " << signal << ": " << result.output;
        if (caught) {
            // The shell's convention for a death by signal: 143 for SIGTERM (15), 130 for SIGINT
            // (2).
            EXPECT_EQ(result.exit_code, 128 + signal);
        }
        // A positive left here would end the next pass's watch at once. Removing a file that does
        // not exist is no error.
        fs::remove(output / "big.tiff");
    }

    // 100000 bytes are far fewer than the positive of a frame this large needs, so the limit
    // strikes in the middle of writing.
    const auto too_large = testing_support::with_file_size_limit(100000, [&] {
        return cli({"convert", "--config", CONFIGURATION, "--film", FILM, "-o", output.string(), input.string()});
    });
    // The limit has to surface as an ordinary write error with the system's own text, not as a
    // death by SIGXFSZ.
    EXPECT_EQ(too_large.exit_code, 1);
    EXPECT_TRUE(contains(too_large.output, "\": File too large")) << too_large.output;
    EXPECT_EQ(leftovers_in(output), 0);

    // Debris of an older version or of a killed run is no file of the roll.
    write_file(output / ".frame.tiff.lumaret-Ab12Cd", "partial");
    // This name has neither the leading dot nor ".lumaret-", so leftovers_in would not count it.
    // Both pieces are written only after the last such check.
    write_file(output / "frame.tiff.Xy12Z9", "partial");
    fs::copy_file(input, output / "big.dng");
    // The copied negative is the one real frame in the folder. The debris must not even be counted
    // as skipped, hence "skipped 0".
    const auto folder_run = cli({"convert", "--config", CONFIGURATION, "--film", FILM, output.string()});
    EXPECT_EQ(folder_run.exit_code, 0) << folder_run.output;
    EXPECT_TRUE(contains(folder_run.output, "converted 1, skipped 0, failed 0")) << folder_run.output;
}

}  // namespace
