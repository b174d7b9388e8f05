/*
 * Writes small TOML files into a temporary folder and checks what read_configuration makes of
 * them: values, defaults, resolved file names or the exact text of an error. Most tests append a
 * few settings to a common text with one film and one calibration set, and go through the
 * fixture's read or read_error, which overwrite the same file on each call. The layered tests
 * write their files directly and pass a list of layers, lowest first. The last test covers the
 * number conversion by itself and needs no files.
 */
#include "core/settings/configuration.hpp"

#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

#include "tests/support/error_message.hpp"
#include "tests/support/temporary_directory.hpp"

namespace lumaret {
namespace {

using testing_support::error_message;
using testing_support::read_file;
using testing_support::write_file;

// A data directory with two films and two calibration sets, and a configuration
// file whose text each test chooses.
class Configuration : public ::testing::Test {
protected:
    // Runs before each test. The files hold a mere word, so reading a configuration must depend on
    // their being there and not on what they contain.
    void SetUp() override
    {
        std::filesystem::create_directory(curves());
        std::filesystem::create_directory(calibrations());
        for (const char* name : {"portra.curves", "ektar.curves"})
            write_file(curves() / name, "curves");
        for (const char* name : {"Default.calibration", "studio.calibration"})
            write_file(calibrations() / name, "matrices");
    }

    std::filesystem::path curves() const { return data / "curves"; }
    std::filesystem::path calibrations() const { return data / "calibration"; }
    std::string file() const { return (data / "default.toml").string(); }

    // Replaces the whole file, so nothing of an earlier call is left. Exceptions pass through to
    // the caller; read_error is the variant that turns them into their message.
    configuration read(const std::string& text) const
    {
        write_file(file(), text);
        return read_configuration(file(), curves().string(), calibrations().string());
    }

    std::string read_error(const std::string& text) const
    {
        return error_message([&] { read(text); });
    }

    testing_support::temporary_directory data;
};

// The text starts with an empty line, so what a test appends begins on the sixth; the errors below
// that give a position count on it. It ends inside [calibration]: an appended key without a table
// header of its own would become a calibration set.
const std::string TABLES = R"(
[films]
"Kodak Portra 400" = "portra.curves"
[calibration]
Default = "Default.calibration"
)";

TEST_F(Configuration, OnlyTablesGivesDefaults)
{
    const configuration result = read(TABLES);
    EXPECT_EQ(result.gamma, 1.0f);
    EXPECT_EQ(result.saturation, 1.0f);
    EXPECT_EQ(result.Dmin_offset, 0.0f);
    // The default is also the upper limit: the refusals in the next test give the range as 1 to
    // 4.81648.
    EXPECT_EQ(result.Dmax, 4.8164735f);
    EXPECT_TRUE(result.apply_color_correction);
    EXPECT_TRUE(result.use_root_polynomial);
    EXPECT_EQ(result.preview_height, 400);
    EXPECT_EQ(result.model, color_model::density);
    // Empty means that the exposure is found automatically, which is also what "auto" gives.
    EXPECT_FALSE(result.exposure.has_value());
    EXPECT_EQ(result.neutral, neutral_choice::unless_calibrated);
    EXPECT_EQ(result.rotation, 0);
    EXPECT_FALSE(result.mirror || result.full_size || result.linear_output);
    EXPECT_EQ(result.compression, tiff_compression::none);
    // File names in the tables are relative to the folder passed for their kind and come back
    // joined to it.
    EXPECT_EQ(result.films.at("Kodak Portra 400"), (curves() / "portra.curves").string());
    EXPECT_EQ(result.calibration.at("Default"), (calibrations() / "Default.calibration").string());
}

TEST_F(Configuration, ValuesAndTheirConversions)
{
    struct value_case {
        std::string text;
        // A pointer to a member lets each row of the table choose the field it checks.
        float configuration::*field_float;
        float expected_float;
    };
    // Gamma and saturation may be a number or a table with a factor. Dmax = 4 shows that an
    // integer is taken for a float, and -0.2 that the lower limit itself is allowed.
    const value_case cases[] = {
        {"[processing]\ngamma = 1.5", &configuration::gamma, 1.5f},
        {"[processing.gamma]\nfactor = 1.5", &configuration::gamma, 1.5f},
        {"[processing.gamma]\nfactor = 1.2\n[processing.saturation]\nfactor = 0.8", &configuration::gamma, 1.2f},
        {"[processing.saturation]\nfactor = 0.8", &configuration::saturation, 0.8f},
        {"[processing]\nDmax = 4", &configuration::Dmax, 4.0f},
        {"[processing]\nDmin_offset = -0.2", &configuration::Dmin_offset, -0.2f},
        {"[processing]\nsaturation = 1.3", &configuration::saturation, 1.3f},
    };
    for (const value_case& item : cases)
        EXPECT_EQ(read(TABLES + item.text).*item.field_float, item.expected_float) << item.text;
    // A float is accepted for a whole number as long as it has no fraction; 300.5 is refused
    // below.
    EXPECT_EQ(read(TABLES + "[gui]\npreview_height = 300.0").preview_height, 300);
    EXPECT_EQ(read(TABLES + "[gui]\npreview_height = 250").preview_height, 250);
    EXPECT_FALSE(read(TABLES + "[processing]\nuse_root_polynomial = false").use_root_polynomial);
    EXPECT_FALSE(read(TABLES + "[processing]\napply_color_correction = false").apply_color_correction);
    EXPECT_EQ(read(TABLES + "[processing]\ncolor_model = \"scene\"").model, color_model::scene);
    EXPECT_EQ(read(TABLES + "[processing]\nexposure = -1.5").exposure, -1.5f);
    EXPECT_FALSE(read(TABLES + "[processing]\nexposure = \"auto\"").exposure.has_value());
    EXPECT_EQ(read(TABLES + "[processing]\nneutral = \"auto\"").neutral, neutral_choice::automatic);
    EXPECT_EQ(read(TABLES + "[processing]\nneutral = \"none\"").neutral, neutral_choice::none);
    // The word becomes a constant in the same field that holds the degrees.
    EXPECT_EQ(read(TABLES + "[processing]\nrotate = \"camera\"").rotation, CAMERA_ROTATION);
    EXPECT_EQ(read(TABLES + "[processing]\nrotate = 270").rotation, 270);
    EXPECT_TRUE(read(TABLES + "[processing]\nmirror = true\nfull_size = true").full_size);
    EXPECT_EQ(read(TABLES + "[processing]\ndemosaic = \"ahd\"").demosaic, demosaic_method::ahd);
    EXPECT_EQ(read(TABLES + "[output]\ncompression = \"lzw\"").compression, tiff_compression::lzw);
    EXPECT_TRUE(read(TABLES + "[output]\nlinear = true").linear_output);

    // A value of the wrong type or out of range names the file, the key and the value.
    const std::string in_file = "Configuration file \"" + file() + "\": ";
    // Some values break a careless range check. 1e300 does not fit a float and 5000000000 no
    // 32-bit integer, so the range is to be checked before narrowing. Comparisons with nan are
    // false, so a test for "too small or too large" would let it through.
    const std::pair<std::string, std::string> refused[] = {
        {"[processing]\ngamma = \"abc\"", "[processing] gamma must be a number, not 'abc'"},
        {"[processing]\nDmax = 1e300", "[processing] Dmax = 1e+300 is outside 1 to 4.81648"},
        {"[processing]\nDmax = nan", "[processing] Dmax = nan is outside 1 to 4.81648"},
        {"[processing]\nDmin_offset = -0.25", "[processing] Dmin_offset = -0.25 is outside -0.2 to 0.5"},
        {"[processing.saturation]\nfactor = inf", "[processing] saturation = inf is outside 0 to 2"},
        {"[gui]\npreview_height = 300.5", "[gui] preview_height = 300.5 is outside 64 to 4096"},
        {"[gui]\npreview_height = 5000000000", "[gui] preview_height = 5000000000 is outside 64 to 4096"},
        {"[gui]\npreview_height = true", "[gui] preview_height must be a number, not true"},
        {"[processing]\nuse_root_polynomial = 7", "[processing] use_root_polynomial must be true or false, not 7"},
        {"[processing]\ncolor_model = \"film\"", "[processing] color_model must be \"density\" or \"scene\", not 'film'"},
        {"[processing]\nneutral = true",
         "[processing] neutral must be \"none\" or \"auto\" or \"unless-calibrated\", not true"},
        {"[processing]\nexposure = 12", "[processing] exposure = 12 is outside -8 to 8"},
        {"[processing]\nexposure = \"bright\"", "[processing] exposure must be a number, not 'bright'"},
        {"[processing]\nrotate = 45", "[processing] rotate must be 0, 90, 180, 270 or \"camera\", not 45"},
        {"[output]\ncompression = \"zip\"", "[output] compression must be \"none\" or \"deflate\" or \"lzw\", not 'zip'"},
        {"[processing]\ndemosaic = \"vng\"", "[processing] demosaic must be \"directional\" or \"ahd\", not 'vng'"},
    };
    for (const auto& [text, message] : refused)
        EXPECT_EQ(error_message([&] { read(TABLES + text); }), in_file + message) << text;
    // The parser's own error, with its position: the sixth line is [processing], so the second
    // gamma is on the eighth, and its value starts in column 9.
    EXPECT_EQ(error_message([&] { read(TABLES + "[processing]\ngamma = 1\ngamma = 2\n"); }),
              "Configuration file \"" + file() +
                  "\", line 8, column 9: Error while parsing key-value pair: cannot redefine existing integer 'gamma'");
}

// These texts stand alone, without the common tables, because the tables themselves are at fault.
TEST_F(Configuration, FileTableErrors)
{
    const std::string path = file();
    const std::string with_sets = "[calibration]\nDefault = \"Default.calibration\"\n";
    // A missing [films], or one that is no table, gets another message than an empty one. In the
    // last case the set of the wrong type is reported although Default is missing too, so types
    // are checked first.
    const std::pair<std::string, std::string> cases[] = {
        {"", "Configuration file \"" + path +
                 "\" should contain at least one film curve defined in the [films] section."},
        {"films = 3\n" + with_sets, "Configuration file \"" + path +
                                        "\" should contain at least one film curve defined in the [films] section."},
        {"[films]\n" + with_sets, "At least one film curve must be specified."},
        {"[films]\nPortra = 400\n" + with_sets,
         "Curves file for film \"Portra\" in the [films] section of \"" + path + "\" must be a string."},
        {"[films]\nPortra = \"portra.curves\"\n",
         "Configuration file \"" + path + "\" should contain at least one calibration set in the [calibration] section."},
        {"[films]\nPortra = \"portra.curves\"\n[calibration]\n", "At least default calibration must be present"},
        {"[films]\nPortra = \"portra.curves\"\n[calibration]\nStudio = { file = \"x\" }\n",
         "Calibration file for calibration set \"Studio\" in the [calibration] section of \"" + path +
             "\" must be a string."},
    };
    for (const auto& [text, message] : cases)
        EXPECT_EQ(read_error(text), message) << text;
}

TEST_F(Configuration, AbsoluteFileNamesAreKept)
{
    const std::string absolute = (curves() / "ektar.curves").string();
    // Just the calibration part of the common text is added, since TOML does not allow a second
    // [films] table. The absolute name must come back without the folder in front.
    const configuration result = read("[films]\nEktar = \"" + absolute + "\"\n" + TABLES.substr(TABLES.find("[cal")));
    EXPECT_EQ(result.films.at("Ektar"), absolute);
}

TEST_F(Configuration, UnreadableOrMalformedFiles)
{
    EXPECT_EQ(error_message([&] {
                  read_configuration((data / "missing.toml").string(), curves().string(), calibrations().string());
              }),
              "File could not be opened for reading");
    // Any error will do, as the wording for bad syntax is the parser's.
    EXPECT_NE(read_error("[films\n"), "no exception");
}

// The shipped configuration with the user's over it: entries add or override by
// name, each relative to its own layer's folders, and settings override.
TEST_F(Configuration, TheUsersLayerAddsAndOverrides)
{
    const std::filesystem::path user = data / "user";
    // Creates the user folder itself on the way, which the files below need.
    std::filesystem::create_directories(user / "curves");
    std::filesystem::create_directories(user / "calibration");
    write_file(user / "curves" / "gold.curves", "curves");
    // It has the same file name as the shipped set, so the folder in the result tells which layer
    // it came from.
    write_file(user / "calibration" / "Default.calibration", "the user's own default");
    write_file(file(), TABLES + "[processing]\ngamma = 1.2\nsaturation = 0.9\nexposure = 1.0\n");
    // Later layers win over earlier ones. The last member says whether the file may be missing:
    // true for the user's, false for the shipped one.
    const std::vector<configuration_layer> layers = {
        {file(), curves().string(), calibrations().string(), false},
        {(user / "lumaret.toml").string(), (user / "curves").string(), (user / "calibration").string(), true}};

    const configuration shipped_only = read_configuration(layers);  // the user's file does not exist yet
    EXPECT_EQ(shipped_only.gamma, 1.2f);
    EXPECT_EQ(shipped_only.calibration.at("Default"), (calibrations() / "Default.calibration").string());

    // The user's file has no tables that are complete in themselves: one film and one set are
    // enough here because the layer below supplies the rest.
    write_file(user / "lumaret.toml", "[films]\nGold = \"gold.curves\"\n[calibration]\nDefault = "
                                      "\"Default.calibration\"\n[processing]\ngamma = 1.5\nexposure = \"auto\"\n");
    const configuration layered = read_configuration(layers);
    EXPECT_EQ(layered.gamma, 1.5f);
    // Not named by the user, so the shipped value stays.
    EXPECT_EQ(layered.saturation, 0.9f);
    // The shipped file sets 1.0 and the user's "auto" has to clear it. Saying "auto" is thus not
    // the same as saying nothing.
    EXPECT_FALSE(layered.exposure.has_value());
    EXPECT_EQ(layered.films.at("Gold"), (user / "curves" / "gold.curves").string());
    EXPECT_EQ(layered.films.at("Kodak Portra 400"), (curves() / "portra.curves").string());
    EXPECT_EQ(layered.calibration.at("Default"), (user / "calibration" / "Default.calibration").string());

    // A fault is the file's own: the user's, not the shipped one under it.
    const auto faulty = [&] {
        try {
            read_configuration(layers);
        } catch (const configuration_error& error) {
            return error.file;
        }
        return std::string("no exception");
    };
    // The shipped file is still sound here, so the blame can fall on the user's alone.
    write_file(user / "lumaret.toml", "[processing\n");
    EXPECT_EQ(faulty(), (user / "lumaret.toml").string());
    // With both files gone, the missing user's file is still no fault, and the shipped one is
    // named.
    std::filesystem::remove(user / "lumaret.toml");
    std::filesystem::remove(file());
    EXPECT_EQ(faulty(), file());
}

// One missing file makes its own film or set unusable, and nothing else.
TEST_F(Configuration, MissingFilesMakeOnlyTheirEntryUnusable)
{
    // Two entries point to files that do not exist. "../curves" does exist but is a folder, which
    // is no more usable as a curves file.
    const configuration result = read("[films]\nPortra = \"portra.curves\"\nAlpha = \"alpha.curves\"\n"
                                      "Folder = \"../curves\"\n[calibration]\nDefault = \"Default.calibration\"\n"
                                      "Studio = \"lost.calibration\"\n");
    // The sound film and set are still there, and reading did not throw: the faults are kept by
    // name with their message, ready for when that entry is asked for.
    EXPECT_EQ(result.films.size(), 1u);
    EXPECT_EQ(result.calibration.size(), 1u);
    EXPECT_EQ(result.unusable_films.at("Alpha"), "Curves file \"" + (curves() / "alpha.curves").string() +
                                                     "\" defined in \"" + file() + "\" for film \"Alpha\" does not exist.");
    EXPECT_TRUE(result.unusable_films.contains("Folder"));
    EXPECT_EQ(result.unusable_calibration.at("Studio"),
              "Calibration file \"" + (calibrations() / "lost.calibration").string() + "\" defined in \"" + file() +
                  "\" for calibration set \"Studio\" does not exist.");
}

// A few hundred kilobytes of one dotted key once overflowed the parser's stack.
TEST_F(Configuration, DeeplyNestedKeysAreRefusedBeforeParsing)
{
    // Comes to 50,000 levels in 100,000 characters, far beyond the limit of 100.
    std::string deep;
    for (int level = 0; level < 50000; ++level)
        deep += "a.";
    const std::string refused =
        "Configuration file \"" + file() + "\", line 6: keys nest more than 100 levels deep there";
    // Both ways of nesting are tried, a dotted key and a dotted table header. Each sits on the
    // sixth line, right after the common tables.
    EXPECT_EQ(read_error(TABLES + deep + "b = 1\n"), refused);
    EXPECT_EQ(read_error(TABLES + "[" + deep + "b]\n"), refused);
    // Dots in strings, comments and numbers are no nesting.
    const std::string dotted(300, '.');
    EXPECT_EQ(read(TABLES + "# " + dotted + "\n[x]\ntext = \"" + dotted + "\"\nmore = '''" + dotted +
                   "'''\nvalues = [1.5, 2.5]\n")
                  .films.size(),
              1u);
}

// The conversion follows std::stof and std::stod, with the type chosen by the last argument, which
// receives the same value that is returned.
TEST(FromString, StandardConversions)
{
    std::size_t position = 0;
    float single = 0;
    EXPECT_EQ(from_string("1.25 2", &position, single), 1.25f);
    EXPECT_EQ(single, 1.25f);
    // The position is the number of characters used: the four of "1.25", with the rest left
    // unread.
    EXPECT_EQ(position, 4u);

    double wide = 0;
    // Leading blanks are skipped and reading stops at the x. A null position means that the caller
    // does not need the count.
    EXPECT_EQ(from_string("  -0.5e1x", nullptr, wide), -5.0);
    EXPECT_THROW(from_string("x1", &position, wide), std::invalid_argument);
    // The largest float is about 3.4e38, so 1e40 is out of range for it but not for a double, as
    // the next check shows.
    EXPECT_THROW(from_string("1e40", &position, single), std::out_of_range);
    EXPECT_EQ(from_string("1e40", &position, wide), 1e40);
}

}  // namespace
}  // namespace lumaret
