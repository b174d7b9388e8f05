/*
 * Checks the binary file that holds a calibration set: what is written comes back bit for bit,
 * older versions still read, and damage is refused with a reason. A version 4 file is 664 bytes:
 * magic, version and kind of 4 bytes each, 648 bytes of matrices as doubles, and a 4-byte
 * checksum. The tests save a known set, cut or patch its bytes by offset, and read the result
 * back, so a change of layout has to be followed in the offsets here. Whatever is refused must
 * leave the caller's containers, and an older file on disk, as they were.
 */
#include "core/conversion/transform_file.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/file_size_limit.hpp"
#include "tests/support/temporary_directory.hpp"

namespace lumaret {
namespace {

namespace fs = std::filesystem;

// Members of 9 are 3 x 3 matrices, those of 18 are 3 x 6, both row by row. They are declared in
// the order of the file, where they start at 0, 72, 216, 288, 432 and 504 bytes after the header.
struct matrices {
    double linear[9], polynomial[18], cct_linear[9], cct_polynomial[18], scene_linear[9], scene_polynomial[18];
};

// Fills the six matrices by different rules, so that one read in place of another is noticed. Many
// values, such as 1/3, have no exact binary form, so a detour through float or text would change
// their bits.
matrices sample_matrices()
{
    matrices m{};
    for (int i = 0; i < 18; ++i) {
        if (i < 9) {
            m.linear[i] = 1.0 / (i + 3);
            // The first value is 1e-9. It also has to pass the check for values too near zero,
            // because these matrices are used in files without a checksum.
            m.cct_linear[i] = -0.1 * i + 1e-9;
            m.scene_linear[i] = 0.25 * i + 1.0;
        }
        m.scene_polynomial[i] = 1.0 / (i + 1);
        m.polynomial[i] = 0.7 + i * 0.01;
        m.cct_polynomial[i] = -3.3 * i;
    }
    return m;
}

bool save(const std::string& path, const matrices& m, calibration_kind kind = calibration_kind::density_table)
{
    return save_transform_matrix(path, m.linear, m.polynomial, m.cct_linear, m.cct_polynomial, m.scene_linear,
                                 m.scene_polynomial, kind);
}

constexpr std::size_t VALUES = 12;  // where the matrices start: magic, version, kind

// The same matrices as a file of version 3: no kind and no checksum.
std::string version_three(const std::string& bytes)
{
    // The length is given because the literal contains zero bytes, at the first of which the
    // string would otherwise end. Taking 648 bytes leaves the checksum behind, so the file has 8 +
    // 648 = 656.
    return std::string("LMTX\x03\0\0\0", 8) + bytes.substr(VALUES, 648);
}

TEST(TransformFile, RoundTripBitForBit)
{
    const testing_support::temporary_directory folder;
    const std::string path = (folder / "set.calibration").string();
    const matrices m = sample_matrices();
    ASSERT_TRUE(save(path, m, calibration_kind::chart_colours));
    // 12 bytes of header, 648 of matrices and 4 of checksum.
    EXPECT_EQ(fs::file_size(path), 664u);
    const std::string bytes = testing_support::read_file(path);
    // Version and kind are stored lowest byte first: 4, then 1 for chart_colours.
    EXPECT_EQ(bytes.substr(0, 12), std::string("LMTX\x04\0\0\0\x01\0\0\0", 12));
    // 288 is 72 + 144 + 72, the sizes of the three matrices before this one; 504 adds this one and
    // the linear scene matrix.
    EXPECT_EQ(std::memcmp(bytes.data() + VALUES + 288, m.cct_polynomial, 144), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + VALUES + 504, m.scene_polynomial, 144), 0);
    EXPECT_EQ(kind_of_set(path), calibration_kind::chart_colours);

    // Large enough for either form; the linear reads fill the first 9 values.
    double transform[18], cct[18];
    ASSERT_TRUE(read_transform_matrix(path, false, transform, cct));
    EXPECT_EQ(std::memcmp(transform, m.linear, 72), 0);
    EXPECT_EQ(std::memcmp(cct, m.cct_linear, 72), 0);
    ASSERT_TRUE(read_transform_matrix(path, true, transform, cct));
    EXPECT_EQ(std::memcmp(transform, m.polynomial, 144), 0);
    EXPECT_EQ(std::memcmp(cct, m.cct_polynomial, 144), 0);

    internal::buffer_container<float> single_transform, single_cct;
    ASSERT_TRUE(read_transform_matrix(path, false, single_transform, single_cct));
    // The reader sizes the container itself, to 9 here because the linear form was asked for.
    EXPECT_EQ(single_transform.length, 9);
    EXPECT_EQ(single_transform[1], static_cast<float>(m.linear[1]));
    EXPECT_EQ(single_cct[8], static_cast<float>(m.cct_linear[8]));

    // Bytes after the end are ignored, so the checksum has to be found by its fixed position and
    // not by the file's length.
    testing_support::write_file(folder / "longer.calibration", bytes + "trailing bytes");
    internal::buffer_container<double> wide_transform, wide_cct;
    ASSERT_TRUE(read_transform_matrix((folder / "longer.calibration").string(), true, wide_transform, wide_cct));
    EXPECT_EQ(wide_cct[17], m.cct_polynomial[17]);

    internal::buffer_container<float> scene;
    ASSERT_EQ(read_scene_matrix(path, false, scene), scene_correction::found);
    EXPECT_EQ(scene[8], static_cast<float>(m.scene_linear[8]));
    ASSERT_EQ(read_scene_matrix(path, true, scene), scene_correction::found);
    EXPECT_EQ(scene[17], static_cast<float>(m.scene_polynomial[17]));
}

// Sets saved before the scene model hold the density model's four matrices only.
TEST(TransformFile, VersionTwoFilesReadForTheDensityModelOnly)
{
    const testing_support::temporary_directory folder;
    const std::string path = (folder / "old.calibration").string();
    const matrices m = sample_matrices();
    ASSERT_TRUE(save(path, m));
    const std::string bytes = testing_support::read_file(path);
    // 432 bytes are the first four matrices, 72 + 144 + 72 + 144. Version 2 has neither scene
    // matrices, kind nor checksum.
    testing_support::write_file(path, std::string("LMTX\x02\0\0\0", 8) + bytes.substr(VALUES, 432));

    EXPECT_EQ(transform_file_fault(path), "");
    double transform[18], cct[18];
    ASSERT_TRUE(read_transform_matrix(path, true, transform, cct));
    EXPECT_EQ(std::memcmp(cct, m.cct_polynomial, 144), 0);
    // Given a length of 1 beforehand, so that the check below shows the container was left alone.
    internal::buffer_container<float> scene(1);
    EXPECT_EQ(read_scene_matrix(path, true, scene), scene_correction::absent);
    EXPECT_EQ(scene.length, 1);
    // Only the magic is left. This must be reported as unreadable, not as absent, which is the
    // answer for a sound older set.
    testing_support::write_file(path, "LMTX");
    EXPECT_EQ(read_scene_matrix(path, true, scene), scene_correction::unreadable);
}

// Sets of version 3 read in both models; the one whose matrices are all the identity
// is the uncalibrated default.
TEST(TransformFile, VersionThreeFilesReadAndTheIdentityIsUncalibrated)
{
    const testing_support::temporary_directory folder;
    const std::string path = (folder / "set.calibration").string();
    ASSERT_TRUE(save(path, sample_matrices()));
    testing_support::write_file(path, version_three(testing_support::read_file(path)));
    EXPECT_EQ(transform_file_fault(path), "");
    // The file has no kind of its own, so this is what a version 3 set with matrices other than
    // the identity counts as.
    EXPECT_EQ(kind_of_set(path), calibration_kind::density_table);

    matrices identity{};
    for (int i = 0; i < 18; ++i) {
        // Ones on the diagonal of a matrix stored by rows: with 6 columns they fall at 0, 7 and
        // 14, with 3 columns at 0, 4 and 8.
        identity.polynomial[i] = identity.cct_polynomial[i] = identity.scene_polynomial[i] = i % 7 == 0 ? 1.0 : 0.0;
        if (i < 9)
            identity.linear[i] = identity.cct_linear[i] = identity.scene_linear[i] = i % 4 == 0 ? 1.0 : 0.0;
    }
    ASSERT_TRUE(save(path, identity));
    // The set was saved as density_table, but this drops the kind, so the answer below has to come
    // from the matrices.
    testing_support::write_file(path, version_three(testing_support::read_file(path)));
    EXPECT_EQ(kind_of_set(path), calibration_kind::uncalibrated);
}

TEST(TransformFile, DamagedFilesAreRefusedWithoutTouchingTheContainers)
{
    const testing_support::temporary_directory folder;
    const std::string path = (folder / "set.calibration").string();
    const matrices m = sample_matrices();
    ASSERT_TRUE(save(path, m));
    const std::string bytes = testing_support::read_file(path);

    // The flags say whether the linear and the polynomial read should succeed. At byte 296 the
    // linear density matrix is complete, and at 600 all four density matrices are, yet both files
    // are refused: a set is taken whole or not at all.
    const struct {
        const char* name;
        std::string contents;
        bool linear, polynomial;
    } cases[] = {
        {"cut after byte 296", bytes.substr(0, 296), false, false},
        {"cut in the scene matrices", bytes.substr(0, 600), false, false},
        {"cut after the version", bytes.substr(0, 8), false, false},
        {"reversed magic", "XTML" + bytes.substr(4), false, false},
        {"version 1", bytes.substr(0, 4) + std::string("\x01\0\0\0", 4) + bytes.substr(8), false, false},
        {"without its checksum", bytes.substr(0, bytes.size() - 4), false, false},
        {"empty", "", false, false},
    };
    for (const auto& item : cases) {
        testing_support::write_file(path, item.contents);
        for (const bool polynomial : {false, true}) {
            // Length 2 and the 42 are marks: a refused read must change neither.
            internal::buffer_container<float> transform(2), cct(2);
            transform[0] = 42.0f;
            const bool read = read_transform_matrix(path, polynomial, transform, cct);
            EXPECT_EQ(read, polynomial ? item.polynomial : item.linear) << item.name << " " << polynomial;
            if (!read) {
                EXPECT_EQ(transform.length, 2);
                EXPECT_EQ(transform[0], 42.0f);
            }
        }
    }
    double transform[9], cct[9];
    EXPECT_FALSE(read_transform_matrix((folder / "missing").string(), false, transform, cct));
    EXPECT_FALSE(read_transform_matrix(path, false, nullptr, cct));
}

TEST(TransformFile, FaultsSayWhatIsWrong)
{
    const testing_support::temporary_directory folder;
    const std::string path = (folder / "set.calibration").string();
    ASSERT_TRUE(save(path, sample_matrices()));
    EXPECT_EQ(transform_file_fault(path), "");
    const std::string bytes = testing_support::read_file(path);
    // One flipped bit anywhere: the checksum tells.
    std::string flipped = bytes;
    // The highest byte of the fourth double in the first matrix. The value may stay quite
    // plausible, so it is the checksum that has to notice.
    flipped[VALUES + 8 * 3 + 7] ^= 0x10;
    // Files without a checksum have their values checked.
    std::string with_nan = version_three(bytes);
    const double nan = NAN;
    // Past the 8-byte header and the 72 bytes of the first matrix, then three doubles on: the
    // fourth value of the polynomial matrix, which the message counts from 1.
    std::memcpy(with_nan.data() + 8 + 72 + 8 * 3, &nan, 8);
    std::string zero_colour = version_three(bytes);
    // Blanks the 72 bytes of the third matrix, the linear colour correction. Every zero is a valid
    // number, so the matrix must be judged as a whole.
    std::fill(zero_colour.begin() + 8 + 72 + 144, zero_colour.begin() + 8 + 72 + 144 + 72, '\0');
    std::string unknown_kind = bytes;
    // Byte 8 is the kind. The checksum covers it too, so the change is reported as damage.
    unknown_kind[8] = 7;
    // A flipped exponent bit in a file without a checksum: finite, and far beyond any fit.
    std::string implausible = version_three(bytes);
    const double huge = -1.4e307;
    std::memcpy(implausible.data() + 8, &huge, 8);
    // ... or flipped the other way: 0.585 becomes 4e-155, and a channel comes out black.
    std::string tiny = version_three(bytes);
    const double vanishing = 4e-155;
    std::memcpy(tiny.data() + 8, &vanishing, 8);
    const std::pair<std::string, std::string> cases[] = {
        {flipped, "its checksum does not match its contents: the file is damaged"},
        {unknown_kind, "its checksum does not match its contents: the file is damaged"},
        {with_nan, "value 4 of the root-polynomial density transform is nan"},
        {zero_colour, "the linear colour correction is all zeros"},
        {implausible, "value 1 of the linear density transform is -1.4e+307, beyond what any fit gives (at most 1000 "
                      "either way)"},
        {tiny, "value 1 of the linear density transform is 4e-155, nearer zero than any fit gives without being "
               "zero: the file is damaged"},
        {bytes.substr(0, 100), "it is cut short"},
        {"XTML" + bytes.substr(4), "it is not a calibration file"},
        {bytes.substr(0, 4) + std::string("\x01\0\0\0", 4) + bytes.substr(8), "it is of version 1, not 2 to 4"},
    };
    for (const auto& [contents, fault] : cases) {
        testing_support::write_file(path, contents);
        EXPECT_EQ(transform_file_fault(path), fault);
        double transform[18], cct[18];
        // The polynomial form is asked for even where the fault lies in a linear matrix: one bad
        // value rejects the whole file.
        EXPECT_FALSE(read_transform_matrix(path, true, transform, cct)) << fault;
    }
    EXPECT_EQ(transform_file_fault((folder / "missing").string()), "there is no such file");
    EXPECT_EQ(transform_file_fault(folder.path().string()), "it is not a regular file");
}

TEST(TransformFile, FailedSaveKeepsTheOldFile)
{
    const testing_support::temporary_directory folder;
    const std::string path = (folder / "set.calibration").string();
    const matrices m = sample_matrices();
    // A missing matrix must be noticed before anything is created on disk.
    EXPECT_FALSE(save_transform_matrix(path, m.linear, nullptr, m.cct_linear, m.cct_polynomial, m.scene_linear,
                                       m.scene_polynomial));
    EXPECT_FALSE(fs::exists(path));

    ASSERT_TRUE(save(path, m));
    const std::string old_bytes = testing_support::read_file(path);
    matrices other = m;
    other.linear[0] = 99.0;

    // 100 bytes are too few for the 664 of a set, so the write fails after it has begun.
    const bool saved = testing_support::with_file_size_limit(100, [&] { return save(path, other); });

    EXPECT_FALSE(saved);
    EXPECT_EQ(testing_support::read_file(path), old_bytes);
    // The old set is the one entry left, with no temporary file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), {}), 1);

    // The same save succeeds once the limit is lifted, so the failure above came from the limit
    // and left nothing in the way.
    ASSERT_TRUE(save(path, other));
    double transform[9], cct[9];
    ASSERT_TRUE(read_transform_matrix(path, false, transform, cct));
    EXPECT_EQ(transform[0], 99.0);
}

}  // namespace
}  // namespace lumaret
