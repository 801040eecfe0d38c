// The pieces of the report of omitted games: JSON strings of any bytes.
#include "driver/omission_report.h"

#include <gtest/gtest.h>

#include <string>

namespace konvert {
namespace {

TEST(json_string, escapes_quotes_backslashes_and_control_characters) {
    EXPECT_EQ(json_string("Anand, V."), "\"Anand, V.\"");
    EXPECT_EQ(json_string("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(json_string(std::string("t\tn\x01z\x7F", 6)), "\"t\\u0009n\\u0001z\\u007f\"");
    EXPECT_EQ(json_string(std::string_view("\0", 1)), "\"\\u0000\"");
}

TEST(json_string, reads_every_byte_from_128_up_as_latin_1) {
    // "Müller" in Latin-1, and the UTF-8 bytes of "ü" read as two Latin-1 characters.
    EXPECT_EQ(json_string("M\xFCller"), "\"M\xC3\xBCller\"");
    EXPECT_EQ(json_string("\xC3\xBC"), "\"\xC3\x83\xC2\xBC\"");
    EXPECT_EQ(json_string("\x80\xFF"), "\"\xC2\x80\xC3\xBF\"");
}

}  // namespace
}  // namespace konvert
