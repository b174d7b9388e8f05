/*
 * Holds the table that turns LibRaw's numeric return codes into text for error messages.
 */
#include "core/raw/raw_errors.hpp"

namespace lumaret {

// A code without an entry makes at() throw std::out_of_range, so a further code needs its own
// line. The map is built during start-up, so no other file's static initialiser may rely on it.
const std::map<int, std::string> error_description{
    {0, "no error"},
    {-1, "unknown error"},
    {-2, "it is no RAW file LibRaw can read: camera RAW files (NEF, CR2, CR3, ARW, RAF, ORF, RW2, PEF, DNG and "
         "others) are, JPEG and PNG are not (a scanner's TIFF is read when named .tif or .tiff); in a folder such "
         "files are passed over"},
    {-3, "invalid index of RAW image"},
    {-4, "wrong order of API function calls"},
    {-5, "the file does not have a thumbnail"},
    {-6, "the format of the thumbnail is not supported"},
    {-7, "input stream is unavailable for reading"},
    {-8, "decoder for RAW storage/compression format is not implemented"},
    {-9, "invalid thumbnail index"},
    {-100007, "not enough memory"},
    {-100008, "data unpacking failed"},
    {-100009, "reading failed (missing or corrupt file)"},
    {-100010, "operation cancelled"},
    {-100011, "invalid crop"},
    {-100012, "data size exceed the limit"},
    {-100013, "memory pool overflow"},
};

}  // namespace lumaret
