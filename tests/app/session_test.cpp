// The remembered session: what is restored, what is passed over and said, and when
// it is written.
#include "app/session.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/temporary_directory.hpp"

namespace app {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::write_file;

// Supplies the lists of films and calibrations that the names in a session are matched against.
// They must be filled before restoring: "Kodak Ektar 100" becomes film 1 only because it is second
// here.
class Session : public ::testing::Test {
protected:
    void SetUp() override
    {
        state.films = {"Kodak Portra 400", "Kodak Ektar 100"};
        state.available_calibrations = {"Default", "Studio"};
        state.calibration_index = 0;
    }

    // Replaces the file but not the state, so what an earlier restore or assignment left in the
    // state is still there for the next one.
    std::vector<std::string> restore(const std::string& text)
    {
        write_file(file, text);
        return restore_session(state, file);
    }

    testing_support::temporary_directory folder;
    fs::path file = folder / "session.json";
    application_state state;
};

TEST_F(Session, WhatCannotBeRestoredIsSaid)
{
    // Sound and unusable entries are mixed on purpose: the bad ones must each give a note without
    // keeping the film or the mirror setting from being restored.
    const std::vector<std::string> notes =
        restore(R"({"film": "Kodak Ektar 100", "calibration": "Gone Rig", "automatic_base": false,
                    "base": [0.3, "x"], "gamma": 9, "input": ")" + std::string(5000, 'a') + R"(", "mirror": true})");
    EXPECT_EQ(state.film, 1);
    EXPECT_TRUE(state.conversion.options.mirror);
    EXPECT_EQ(state.calibration_index, 0);
    EXPECT_TRUE(state.conversion.automatic_base);  // the typed densities are lost: found on the frames
    EXPECT_FALSE(state.conversion.automatic_crop);  // kept before automatic crop: whole frames, as then
    // A value out of range is dropped rather than clamped: 9 leaves 1.0, not 2.
    EXPECT_EQ(state.conversion.options.gamma, 1.0f);
    EXPECT_NE(state.conversion.input_path.size(), 5000u);
    const std::vector<std::string> expected = {
        "the calibration set \"Gone Rig\" no longer exists; \"Default\" is chosen",
        "\"base\" (not readable; the film base is found on the frames)",
        "\"gamma\" (9 lies outside 0.5 to 2)",
        "\"input\" (5000 bytes long)",
    };
    // Notes are looked up in any order; the count below then rules out any that were not expected.
    for (const std::string& note : expected)
        EXPECT_NE(std::find(notes.begin(), notes.end(), note), notes.end()) << note;
    EXPECT_EQ(notes.size(), expected.size());
}

TEST_F(Session, SpecialAndOversizedFilesAreRefusedWithoutWaiting)
{
    // Opening a FIFO to read blocks until a writer appears, so the kind of file has to be checked
    // before it is opened.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    std::vector<std::string> notes = restore_session(state, file);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("is not a regular file"), std::string::npos) << notes[0];
    // The FIFO must go before restore writes to the same path, as opening it to write would wait
    // for a reader.
    fs::remove(file);
    // Two mebibytes of text make the whole file refused with a single note, whereas the 5000 bytes
    // in the test above cost only their own entry.
    notes = restore(R"({"input": ")" + std::string(2 << 20, 'a') + "\"}");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("cannot be read"), std::string::npos) << notes[0];
    fs::remove(file);
    EXPECT_TRUE(restore_session(state, file).empty());  // none yet: nothing to say
}

TEST_F(Session, KeptAsItChanges)
{
    // The "state" folder does not exist yet, so keeping the session has to create it.
    session_keeper keeper(folder / "state" / "session.json");
    // The second argument writes at once, whatever time has passed since the last write.
    keeper.keep(state, true);
    const fs::path kept = folder / "state" / "session.json";
    const std::string first = read_file(kept);
    EXPECT_NE(first.find("\"gamma\": 1.0"), std::string::npos) << first;
    state.conversion.options.gamma = 1.5f;
    // Relies on less than a second having passed since the forced write above.
    keeper.keep(state);  // within the second: not yet
    EXPECT_EQ(read_file(kept), first);
    keeper.keep(state, true);
    EXPECT_NE(read_file(kept).find("\"gamma\": 1.5"), std::string::npos);
    state.film = 1;
    state.conversion.automatic_crop = true;
    keeper.keep(state, true);
    // A fresh state, so that nothing can seem restored merely because it was already set; only the
    // lists needed for matching names are copied.
    application_state restored;
    restored.films = state.films;
    restored.available_calibrations = state.available_calibrations;
    EXPECT_TRUE(restore_session(restored, kept).empty());
    EXPECT_EQ(restored.film, 1);
    EXPECT_EQ(restored.conversion.options.gamma, 1.5f);
    EXPECT_TRUE(restored.conversion.automatic_crop);
}

TEST_F(Session, EveryOptionComesBackAsItWasAndOlderFormsAreRead)
{
    lumaret::conversion_options& options = state.conversion.options;
    // Filled by position, so a field added to or moved within conversion_options shifts the values
    // here.
    options = {1.4f, 0.5f, 0.1f, 3.0f, false, lumaret::color_model::scene, 1.5f, lumaret::neutral_choice::none,
               lumaret::CAMERA_ROTATION, true, true, lumaret::demosaic_method::ahd, true,
               lumaret::tiff_compression::lzw};
    ASSERT_NE(options, lumaret::conversion_options{});
    session_keeper(file).keep(state, true);
    application_state restored;
    restored.films = state.films;
    restored.available_calibrations = state.available_calibrations;
    EXPECT_TRUE(restore_session(restored, file).empty());
    EXPECT_EQ(restored.conversion.options, options);

    // Sessions of earlier versions kept the compression by index and automatic
    // exposure as a switch beside the last number.
    state.conversion.options = {};
    // Set to a number first, so that the empty exposure below can only come from the file. The old
    // switch wins over the 2.0 beside it.
    state.conversion.options.exposure = 1.0f;
    EXPECT_TRUE(restore(R"({"compression": 2, "automatic_exposure": true, "exposure": 2.0, "rotation": -1})").empty());
    EXPECT_EQ(state.conversion.options.compression, lumaret::tiff_compression::lzw);
    EXPECT_EQ(state.conversion.options.exposure, std::nullopt);
    EXPECT_EQ(state.conversion.options.rotation, lumaret::CAMERA_ROTATION);
    EXPECT_EQ(restore(R"({"color_model": "film"})"),
              std::vector<std::string>{"\"color_model\" (\"film\" is not density or scene)"});
    // Differs from the default, which shows that an unreadable entry leaves the earlier value
    // alone.
    state.conversion.options.exposure = 1.5f;
    EXPECT_EQ(restore(R"({"exposure": "often"})"), std::vector<std::string>{"\"exposure\" (\"often\" is not auto)"});
    EXPECT_EQ(state.conversion.options.exposure, 1.5f);  // kept, not made automatic
}

}  // namespace
}  // namespace app
