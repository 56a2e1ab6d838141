// Portable: no system calls, so the same table runs on both hosts.
#include "platform/text_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrow::platform {
namespace {

TEST(TextRules, OneValidityRuleForUtf8) {
    struct Case {
        std::string bytes;
        bool valid;
        std::u16string utf16;  // '?' for each malformed unit
    };
    const Case cases[] = {
        {"", true, u""},
        {"abc", true, u"abc"},
        {"\xD0\x81\xD0\xB6", true, u"Ёж"},
        {"\xE2\x82\xAC", true, u"€"},
        {"\xF0\x9F\x98\x80", true, u"\xD83D\xDE00"},  // a surrogate pair
        {"\xF4\x8F\xBF\xBF", true, u"\xDBFF\xDFFF"},  // U+10FFFF
        {"\xC0\xAF", false, u"??"},                   // overlong '/'
        {"\xC1\xBF", false, u"??"},                   // overlong
        {"\xE0\x80\xAF", false, u"???"},              // overlong '/'
        {"\xF0\x80\x80\xAF", false, u"????"},         // overlong '/'
        {"\xED\xA0\x80", false, u"???"},              // surrogate D800
        {"\xED\xBF\xBF", false, u"???"},              // surrogate DFFF
        {"\xF4\x90\x80\x80", false, u"????"},         // U+110000
        {"\xF5\x80\x80\x80", false, u"????"},         // F5 lead
        {"\xFF", false, u"?"},
        {"\x80", false, u"?"},         // stray continuation
        {"a\xD0", false, u"a?"},       // cut off at the end
        {"\xE2\x82", false, u"??"},    // cut off at the end
        {"\xE2\x82x", false, u"??x"},  // cut off by ASCII
        {"\xF0\x9F\x98", false, u"???"},
        {std::string("a\0b", 3), true, std::u16string(u"a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid);
        EXPECT_EQ(Utf8ToUtf16(c.bytes, u'?'), c.utf16);
        // The length must match the converted string: a four-byte sequence counts two units and
        // each malformed byte counts one.
        EXPECT_EQ(Utf16Length(c.bytes), c.utf16.size());
        // The round trip is checked only for valid input, because replacing bytes with '?' loses
        // them.
        if (c.valid) {
            EXPECT_EQ(Utf16ToUtf8(c.utf16), c.bytes);
        }
    }
    EXPECT_EQ(Utf8ToUtf16("\xFF"), u"\xFFFD");  // U+FFFD unless told otherwise
}

// On failure, DecodeUtf8At steps over one byte, so a scan resumes at the next byte. This matches
// one '?' per malformed byte above. The second argument is the start offset.
TEST(TextRules, DecodeStepsOverOneSequenceOrOneByte) {
    EXPECT_EQ(DecodeUtf8At("\xD0\x81x", 0).length, 2u);
    EXPECT_EQ(DecodeUtf8At("\xD0\x81x", 0).code_point, U'Ё');
    EXPECT_EQ(DecodeUtf8At("x\xF0\x9F\x98\x80", 1).length, 4u);
    EXPECT_FALSE(DecodeUtf8At("\xE0\x80\xAF", 0).valid);
    EXPECT_EQ(DecodeUtf8At("\xE0\x80\xAF", 0).length, 1u);
}

// Each unpaired surrogate becomes the three-byte UTF-8 form of U+FFFD. In the last row, the first
// high surrogate is replaced and the second pairs with the low one that follows it.
TEST(TextRules, UnpairedSurrogatesInUtf16BecomeReplacements) {
    const struct {
        std::u16string utf16;
        std::string utf8;
    } cases[] = {
        {u"\xD800", "\xEF\xBF\xBD"},
        {u"\xDC00", "\xEF\xBF\xBD"},
        {u"a\xD800"
         u"b",
         "a\xEF\xBF\xBD"
         "b"},
        {u"\xDC00\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // the wrong order is no pair
        {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << testing::PrintToString(c.utf8);
}

// Each call names its blank set. kSpaceAndTab keeps CR and LF, so a line break stops trimming.
TEST(TextRules, TrimsTheBlanksOfEachFormat) {
    EXPECT_EQ(Trimmed(" \t a b \t ", kSpaceAndTab), "a b");
    EXPECT_EQ(Trimmed("\r\n a \n", kSpaceAndTab), "\r\n a \n");
    EXPECT_EQ(Trimmed("\v\f\r\n a\t", kAsciiWhiteSpace), "a");
    EXPECT_EQ(Trimmed(" \t ", kSpaceAndTab), "");
    EXPECT_EQ(Trimmed("", kSpaceAndTab), "");
    EXPECT_EQ(TrimmedEnd("HTTP/1.1 200 OK \r\n", kLineBreaksAndSpace), "HTTP/1.1 200 OK");
    EXPECT_EQ(TrimmedEnd(" x", kLineBreaksAndSpace), " x");
    EXPECT_EQ(TrimmedEnd("\r\n", kLineBreaksAndSpace), "");
    // TrimBlanks strips control bytes, NUL and space from both ends but keeps 0x7F. Here the
    // trailing space goes and DEL stays.
    EXPECT_EQ(TrimBlanks("\x01\x1F x y \x7F\x20"), "x y \x7F");
    EXPECT_EQ(TrimBlanks(std::string("\0 a\0", 4)), "a");
    EXPECT_EQ(TrimBlanks(" \xD0\x81 "), "\xD0\x81");  // bytes above 0x7F are text
}

// Quoted only wraps the text in double quotes: backslashes and '%' pass through unescaped.
TEST(TextRules, QuotesForLogLines) {
    EXPECT_EQ(Quoted(""), "\"\"");
    EXPECT_EQ(Quoted("D:\\Games 100%\\l2.exe"), "\"D:\\Games 100%\\l2.exe\"");
}

}  // namespace
}  // namespace kestrow::platform
