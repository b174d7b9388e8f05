/*
 * Builds four ICC profiles with Little CMS, colour and grey, each with the sRGB tone curve or a
 * linear one, and hands them out as byte strings. Each public function builds its profile on the
 * first call and keeps it in a static, so the returned reference stays valid and later calls cost
 * nothing. If building throws, the static stays unset and the next call tries again.
 */
#include "core/conversion/icc_profiles.hpp"

#include <algorithm>
#include <iterator>
#include <memory>
#include <stdexcept>

#include <lcms2.h>

#include "core/image/srgb.hpp"

namespace lumaret {

namespace {

struct profile_closer {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using profile_handle = std::unique_ptr<void, profile_closer>;

// The tag write stores its own copy of the text, so the text is freed here.
void describe(cmsHPROFILE profile, const char* description)
{
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", description);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
}

// Takes ownership of the profile and closes it on return or throw. Callers may pass null from a
// failed creation, which becomes the exception here.
std::string bytes_of(cmsHPROFILE profile)
{
    if (profile == nullptr)
        throw std::runtime_error("Little CMS could not build a colour profile");
    const profile_handle owned(profile);
    cmsUInt32Number size = 0;
    // With no buffer, this call only reports the size needed; the second one writes the bytes.
    if (!cmsSaveProfileToMem(profile, nullptr, &size))
        throw std::runtime_error("Little CMS could not write a colour profile");
    std::string bytes(size, '\0');
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
        throw std::runtime_error("Little CMS could not write a colour profile");
    // Little CMS dates a profile when it makes it; a fixed date (the header's
    // dateTimeNumber at byte 24, six big-endian 16-bit fields) keeps the same
    // conversion giving the same bytes.
    constexpr unsigned char FIXED_DATE[12] = {0x07, 0xe8, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};  // 2024-01-01 00:00:00
    std::copy(std::begin(FIXED_DATE), std::end(FIXED_DATE), bytes.begin() + 24);
    return bytes;
}

constexpr cmsCIExyY D65{0.3127, 0.3290, 1.0};

// Takes ownership of the tone curve. A null curve gives a null profile, so bytes_of reports that
// failure too.
std::string grey_profile(cmsToneCurve* tone, const char* description)
{
    cmsHPROFILE profile = tone != nullptr ? cmsCreateGrayProfile(&D65, tone) : nullptr;
    cmsFreeToneCurve(tone);
    if (profile != nullptr)
        describe(profile, description);
    return bytes_of(profile);
}

}  // namespace

const std::string& srgb_profile()
{
    static const std::string bytes = bytes_of(cmsCreate_sRGBProfile());
    return bytes;
}

const std::string& linear_srgb_profile()
{
    static const std::string bytes = [] {
        const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
        cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
        // The three channels share one curve, so it is freed once, after the profile has been made
        // from it.
        cmsToneCurve* curves[3] = {linear, linear, linear};
        cmsHPROFILE profile = cmsCreateRGBProfile(&D65, &primaries, curves);
        cmsFreeToneCurve(linear);
        if (profile != nullptr)
            describe(profile, "Linear sRGB (sRGB primaries, D65, gamma 1.0)");
        return bytes_of(profile);
    }();
    return bytes;
}

const std::string& srgb_grey_profile()
{
    // Type 4 is a power segment with a straight line near black, the shape of the sRGB curve.
    static const std::string bytes =
        grey_profile(cmsBuildParametricToneCurve(nullptr, 4, SRGB_PARAMETERS), "Grey, sRGB tone curve, D65");
    return bytes;
}

const std::string& linear_grey_profile()
{
    static const std::string bytes = grey_profile(cmsBuildGamma(nullptr, 1.0), "Linear grey (gamma 1.0), D65");
    return bytes;
}

}  // namespace lumaret
