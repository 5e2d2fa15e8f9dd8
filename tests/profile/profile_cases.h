// One table of private-profile cases. The host test runs it against the
// stand-in and the Windows build against kernel32; both check the same
// expectations, so the two agree or one of them fails.
//
// Strings in this file are code page 932 bytes (the build's narrow charset);
// u8"" strings are the UTF-8 content of files with a byte-order mark.
#pragma once

#include <string_view>

#include "platform/win32.h"

namespace profile_cases {

using namespace std::string_view_literals;

enum class Call { get_int, get_string, write };

// Where the case's file is.
enum class Place {
  file,            // a file with `before` as its content
  no_file,         // a path where nothing exists yet
  missing_folder,  // a path inside a folder that does not exist
  folder,          // the path names a folder
};

inline constexpr char unchanged_tag[] = "";
// `after` of a write that must leave the file as it was (or absent).
// NOLINTNEXTLINE(bugprone-string-constructor): its own address is what marks it
inline constexpr std::string_view unchanged{unchanged_tag, 0};

struct Case {
  const char* name;
  Place place;
  std::string_view before;
  Call call;
  const char* section;  // nullptr passes NULL
  const char* key;
  const char* text;  // the default of get_string, the text of write
  int fallback;      // the default of get_int
  DWORD size;        // buffer of get_string
  // Expected: get_int's and write's result; get_string returns out.size().
  UINT result;
  // get_string: the buffer up to its final zero byte (lists hold inner zeros).
  std::string_view out;
  // write: the file's content afterwards, or `unchanged`.
  std::string_view after;

  // The file is "[s]\r\nk=<before>\r\n".
  bool value_line = false;

  constexpr Case at(Place where) const {
    Case moved = *this;
    moved.place = where;
    return moved;
  }
};

constexpr Case get_int(const char* name, std::string_view file, const char* section,
                       const char* key, int fallback, UINT expect) {
  return {name,    Place::file, file, Call::get_int, section, key,
          nullptr, fallback,    0,    expect,        {},      {}};
}

constexpr Case get_string(const char* name, std::string_view file, const char* section,
                          const char* key, const char* fallback, DWORD size,
                          std::string_view expect) {
  return {name, Place::file, file, Call::get_string, section, key, fallback,
          0,    size,        0,    expect,           {}};
}

constexpr Case write(const char* name, std::string_view file, const char* section, const char* key,
                     const char* text, BOOL expect, std::string_view after) {
  return {name, Place::file, file, Call::write, section, key, text, 0, 0, static_cast<UINT>(expect),
          {},   after};
}

// GetPrivateProfileIntA("s", "k", 77) on a file whose only line after [s] is "k=<value>".
constexpr Case int_value(const char* name, std::string_view value, UINT expect) {
  Case c = get_int(name, value, "s", "k", 77, expect);
  c.value_line = true;
  return c;
}

constexpr UINT as_uint(long long v) { return static_cast<UINT>(v); }

inline constexpr std::string_view settings = "[zavx]\r\nKigou=0\r\nShift=5\r\nseed=C:\\a.sed\r\n";

inline constexpr Case cases[] = {
    // Finding section and key.
    get_int("found", settings, "zavx", "Shift", 1, 5),
    get_int("section_and_key_any_case", settings, "ZAVX", "kIGOU", 1, 0),
    get_int("missing_key_gives_default", settings, "zavx", "Other", -3, as_uint(-3)),
    get_int("missing_section_gives_default", settings, "other", "Kigou", 1, 1),
    get_int("missing_file_gives_default", "", "zavx", "Kigou", 1, 1).at(Place::no_file),
    get_int("missing_folder_gives_default", "", "zavx", "Kigou", 1, 1).at(Place::missing_folder),
    get_int("path_is_a_folder_gives_default", "", "zavx", "Kigou", 1, 1).at(Place::folder),
    get_int("empty_file_gives_default", "", "zavx", "Kigou", 1, 1),
    get_string("blanks_around_names_and_value", "[ s ]\r\n\t k \t=  v 1  \r\n", "s", "k", "D", 10,
               "v 1"),
    get_string("query_names_are_trimmed", "[s]\r\nk=v\r\n", " s ", " k ", "D", 10, "v"),
    get_string("first_of_two_keys_wins", "[s]\r\nk=first\r\nK=second\r\n", "s", "k", "D", 10,
               "first"),
    get_string("only_the_first_of_two_sections_counts", "[s]\r\nk=1\r\n[x]\r\n[S]\r\nj=2\r\n", "s",
               "j", "D", 10, "D"),
    get_string("header_ends_at_last_bracket", "[a]b] junk\r\nk=1\r\n", "a]b", "k", "D", 10, "1"),
    get_string("unclosed_header_is_a_key_line", "[s]\r\n[u\r\nk=1\r\n", "s", "k", "D", 10, "1"),
    get_string("line_without_equals_is_no_value", "[s]\r\nk\r\nm=1\r\n", "s", "k", "D", 10, "D"),
    get_string("line_without_equals_hides_a_later_key", "[s]\r\nk\r\nk=5\r\n", "s", "k", "D", 10,
               "D"),
    get_string("empty_key_name", "[s]\r\n=v\r\n", "s", "", "D", 10, "v"),
    get_string("lines_before_any_section", "k=top\r\n[s]\r\nk=1\r\n", "", "k", "D", 10, "top"),
    get_string("value_keeps_later_equals_and_semicolons", "[s]\r\nk=a=b ;c\r\n", "s", "k", "D", 10,
               "a=b ;c"),
    get_string("comment_line_is_found_by_its_name", "[s]\r\n;k=c\r\n", "s", ";k", "D", 10, "c"),
    get_string("comment_line_is_not_the_key", "[s]\r\n;k=c\r\n", "s", "k", "D", 10, "D"),
    get_string("hash_line_is_a_key", "[s]\r\n#k=c\r\n", "s", "#k", "D", 10, "c"),
    get_string("key_list_skips_comments_and_bare_lines",
               "[s]\r\n;c=1\r\nb\r\n#h=2\r\n=e\r\nk=3\r\n[t]\r\nx=1\r\n", "s", nullptr, "D", 100,
               "#h\0\0k\0"sv),
    get_string("section_list_skips_lines_before_any", "top=1\r\n[s]\r\n[t]\r\n[S]\r\n", nullptr,
               nullptr, "D", 100, "s\0t\0S\0"sv),
    get_string("empty_key_list_gives_default", "[s]\r\n;c\r\n", "s", nullptr, "D", 100, "D"),

    // Line ends and the byte-order mark.
    get_string("lf_lines", "[s]\nk=lf\n", "s", "k", "D", 10, "lf"),
    get_string("cr_lines", "[s]\rk=cr\r", "s", "k", "D", 10, "cr"),
    get_string("no_final_line_end", "[s]\r\nk=end", "s", "k", "D", 10, "end"),
    get_string("utf8_bom", u8"\xEF\xBB\xBF[s]\r\nk=bom\r\n", "s", "k", "D", 10, "bom"),
    get_string("utf8_bom_value_comes_back_in_932", u8"\xEF\xBB\xBF[s]\r\nk=表ソ\r\n", "s", "k", "D",
               10, "表ソ"),
    get_string("utf8_bom_names_match_in_932", u8"\xEF\xBB\xBF[表]\r\nソ=1\r\n", "表", "ソ", "D", 10,
               "1"),

    // Values as read.
    get_string("double_quotes_dropped", "[s]\r\nk=\"a b\"\r\n", "s", "k", "D", 10, "a b"),
    get_string("single_quotes_dropped", "[s]\r\nk='a'\r\n", "s", "k", "D", 10, "a"),
    get_string("quotes_keep_inner_blanks", "[s]\r\nk= \" v \" \r\n", "s", "k", "D", 10, " v "),
    get_string("mismatched_quotes_kept", "[s]\r\nk='a\"\r\n", "s", "k", "D", 10, "'a\""),
    get_string("lone_quote_kept", "[s]\r\nk=\"\r\n", "s", "k", "D", 10, "\""),
    get_string("only_outer_quotes_dropped", "[s]\r\nk=\"a\"b\"\r\n", "s", "k", "D", 10, "a\"b"),
    get_string("empty_quotes_give_empty", "[s]\r\nk=\"\"\r\n", "s", "k", "D", 10, ""),
    get_string("empty_value_is_not_the_default", "[s]\r\nk=\r\n", "s", "k", "D", 10, ""),
    get_string("control_bytes_are_not_blanks", "[s]\r\nk=\x01x\x1F\r\n", "s", "k", "D", 10,
               "\x01x\x1F"),
    get_string("vertical_tab_and_form_feed_are_blanks", "[s]\r\nk=\vx\f\r\n", "s", "k", "D", 10,
               "x"),
    get_string("ideographic_space_is_not_a_blank", "[s]\r\nk=\x81\x40x\x81\x40\r\n", "s", "k", "D",
               10, "\x81\x40x\x81\x40"),
    get_string("value_cut_to_buffer", "[s]\r\nk=abcdef\r\n", "s", "k", "D", 4, "abc"),
    get_string("one_byte_buffer", "[s]\r\nk=abcdef\r\n", "s", "k", "D", 1, ""),
    get_string("quoted_value_cut_keeps_the_cut", "[s]\r\nk=\"abcdef\"\r\n", "s", "k", "D", 4,
               "abc"),
    get_string("quoted_value_fitting_exactly_loses_a_byte", "[s]\r\nk=\"abc\"\r\n", "s", "k", "D",
               4, "ab"),
    get_string("quoted_value_with_room", "[s]\r\nk=\"abc\"\r\n", "s", "k", "D", 5, "abc"),
    get_string("default_loses_trailing_blanks", "[s]\r\n", "s", "k", "  D  ", 10, "  D"),
    get_string("default_loses_its_quotes", "[s]\r\n", "s", "k", "\"q\" ", 10, "q"),
    get_string("null_default_is_empty", "[s]\r\n", "s", "k", nullptr, 10, ""),
    get_string("default_cut_to_buffer", "[s]\r\n", "s", "k", "Default", 4, "Def"),

    // Code page 932 bytes.
    get_string("cp932_value_kept", "[s]\r\nk=C:\\表\\ソフト.sed\r\n", "s", "k", "D", 30,
               "C:\\表\\ソフト.sed"),
    get_string("cp932_value_cut_between_characters", "[s]\r\nk=a表b\r\n", "s", "k", "D", 4, "a表"),
    // The quote rule counts characters, not bytes.
    get_string("quoted_cp932_value_with_room", "[s]\r\nk=\"表表\"\r\n", "s", "k", "D", 5, "表表"),
    get_string("quoted_cp932_value_fitting_exactly", "[s]\r\nk=\"表表\"\r\n", "s", "k", "D", 3,
               "表"),
    get_string("cp932_key", "[s]\r\n表=v\r\n", "s", "表", "D", 10, "v"),
    // "ア" is 83 41 and "ヂ" is 83 61: a trail byte is not a letter.
    get_string("trail_byte_is_not_folded", "[s]\r\nア=1\r\n", "s", "ヂ", "D", 10, "D"),
    get_string("fullwidth_letters_are_not_folded", "[s]\r\nＡ=1\r\n", "s", "ａ", "D", 10, "D"),
    // "ゾ" is 83 5D: its trail byte is not the closing bracket.
    get_string("trail_byte_is_not_a_bracket", "[ゾ]\r\nk=1\r\n[xゾ\r\nj=2\r\n", "ゾ", "j", "D", 10,
               "2"),

    // Integers.
    int_value("int_plain", "5", 5),
    int_value("int_minus", "-5", as_uint(-5)),
    int_value("int_plus", "+5", 5),
    int_value("int_trailing_text", "5abc", 5),
    int_value("int_stops_at_blank", "12 34", 12),
    int_value("int_stops_at_point", "3.9", 3),
    int_value("int_no_digits", "abc", 0),
    int_value("int_empty_gives_default", "", 77),
    int_value("int_empty_quotes_give_default", "\"\"", 77),
    int_value("int_quoted", "\"12\"", 12),
    int_value("int_single_quoted", "'12'", 12),
    int_value("int_unmatched_quote", "\"12", 0),
    int_value("int_blank_inside_quotes",
              "\" \x01"
              "9\"",
              9),
    int_value("int_blank_after_sign", "- 5", 0),
    int_value("int_two_signs", "--5", 0),
    int_value("int_sign_only", "-", 0),
    int_value("int_hex", "0x1f", 31),
    int_value("int_hex_upper_digits", "0xAbC", 2748),
    int_value("int_hex_upper_x_is_decimal", "0X1f", 0),
    int_value("int_hex_negative", "-0x10", as_uint(-16)),
    int_value("int_hex_stops_at_bad_digit", "0x1G", 1),
    int_value("int_hex_no_digits", "0x", 0),
    int_value("int_octal_prefix", "0o17", 15),
    int_value("int_octal_stops_at_8", "0o78", 7),
    int_value("int_binary_prefix", "0b101", 5),
    int_value("int_binary_stops_at_2", "0b102", 2),
    int_value("int_leading_zero_is_decimal", "010", 10),
    int_value("int_fullwidth_digits", "１２", 0),
    int_value("int_max", "2147483647", 2147483647),
    int_value("int_past_max_wraps", "2147483648", 0x80000000u),
    int_value("int_min", "-2147483648", 0x80000000u),
    int_value("int_past_min_wraps", "-2147483649", 2147483647),
    int_value("int_all_ones", "4294967295", 0xFFFFFFFFu),
    int_value("int_2_pow_32_wraps_to_0", "4294967296", 0),
    int_value("int_large_keeps_low_bits", "99999999999", 1215752191),
    int_value("int_hex_past_32_bits", "0xFFFFFFFFF", 0xFFFFFFFFu),
    // The value is read into 30 characters: 29 and the zero byte.
    int_value("int_read_to_29_characters", "1234567890123456789012345678901234", 1849262357),
    int_value("int_leading_zeros_past_29", "00000000000000000000000000000042", 0),
    int_value("int_quoted_28_digits", "\"0000000000000000000000000001\"", 1),
    int_value("int_quoted_29_digits_lose_the_last", "\"00000000000000000000000000001\"", 0),

    // Writes.
    write("creates_file_and_section", "", "zavx", "Kigou", "0", TRUE, "[zavx]\r\nKigou=0\r\n")
        .at(Place::no_file),
    write("into_empty_file", "", "zavx", "Kigou", "0", TRUE, "[zavx]\r\nKigou=0\r\n"),
    write("replaces_only_its_key", settings, "zavx", "Shift", "0", TRUE,
          "[zavx]\r\nKigou=0\r\nShift=0\r\nseed=C:\\a.sed\r\n"),
    write("adds_key_at_end_of_section", "[s]\r\nk=1\r\n;c\r\n[t]\r\na=2\r\n", "s", "j", "3", TRUE,
          "[s]\r\nk=1\r\n;c\r\nj=3\r\n[t]\r\na=2\r\n"),
    write("adds_section_at_end", "[s]\r\nk=1\r\n", "t", "a", "2", TRUE,
          "[s]\r\nk=1\r\n[t]\r\na=2\r\n"),
    write("keeps_the_file_names_case", "[Zavx]\r\nKIGOU=1\r\n", "zavx", "kigou", "0", TRUE,
          "[Zavx]\r\nKIGOU=0\r\n"),
    write("first_of_two_sections", "[s]\r\nk=1\r\n[S]\r\nk=2\r\n", "S", "k", "5", TRUE,
          "[s]\r\nk=5\r\n[S]\r\nk=2\r\n"),
    write("fills_a_line_without_equals", "[s]\r\nk\r\nm=1\r\n", "s", "k", "5", TRUE,
          "[s]\r\nk=5\r\nm=1\r\n"),
    write("empty_text", "[s]\r\nk=1\r\n", "s", "k", "", TRUE, "[s]\r\nk=\r\n"),
    write("text_keeps_quotes", "[s]\r\n", "s", "k", "\"a\"", TRUE, "[s]\r\nk=\"a\"\r\n"),
    write("new_names_and_text_lose_leading_blanks_only", "[s]\r\nk=1\r\n", " t ", " j ", "  v  ",
          TRUE, "[s]\r\nk=1\r\n[t ]\r\nj =v  \r\n"),
    write("names_match_trimmed", "[s]\r\nk=1\r\n", " s ", " k ", "2", TRUE, "[s]\r\nk=2\r\n"),
    write("into_lines_before_any_section", "[s]\r\nk=1\r\n", "", "k", "v", TRUE,
          "k=v\r\n[s]\r\nk=1\r\n"),
    // The whole file comes back in normal form: CRLF, trimmed names and
    // values, no blank lines, headers without trailing text; ';' lines too.
    write("rewrites_lf_file_in_normal_form", "top=1\n\n  ; a = b  \n[ s ]\n k = v \n\n[t] x\nK=2\n",
          "t", "k", "3", TRUE, "top=1\r\n; a=b\r\n[s]\r\nk=v\r\n[t]\r\nK=3\r\n"),
    write("keeps_unclosed_header_as_a_line", "[s]\r\n[u\r\n", "s", "k", "1", TRUE,
          "[s]\r\n[u\r\nk=1\r\n"),
    write("keeps_quotes_of_other_values", "[s]\r\nq = \"a b\" \r\n", "s", "k", "1", TRUE,
          "[s]\r\nq=\"a b\"\r\nk=1\r\n"),
    write("same_value_leaves_file_alone", "[ s ]\n  k = abc  \n\n", "S", "K", "abc", TRUE,
          unchanged),
    write("same_value_after_leading_blanks", "[s]\nk=abc\n", "s", "k", "  abc", TRUE, unchanged),
    write("value_differing_in_case_is_written", "[s]\nk=abc\n", "s", "k", "ABC", TRUE,
          "[s]\r\nk=ABC\r\n"),
    write("trailing_blank_makes_a_change", "[s]\nk=abc\n", "s", "k", "abc ", TRUE,
          "[s]\r\nk=abc \r\n"),
    write("cp932_text_kept", "[s]\r\n", "s", "seed", "C:\\表\\ソ 1.sed", TRUE,
          "[s]\r\nseed=C:\\表\\ソ 1.sed\r\n"),
    write("cp932_names_kept", "[表]\r\nソ=1\r\n", "表", "ソ", "2", TRUE, "[表]\r\nソ=2\r\n"),
    write("utf8_bom_file_stays_utf8", u8"\xEF\xBB\xBF[s]\r\nu=表\r\n", "s", "k", "ソ", TRUE,
          u8"\xEF\xBB\xBF[s]\r\nu=表\r\nk=ソ\r\n"),

    // Deleting.
    write("null_text_deletes_the_key", "[s]\r\nk=1\r\nj=2\r\n", "s", "k", nullptr, TRUE,
          "[s]\r\nj=2\r\n"),
    write("null_text_deletes_the_first_key_only", "[s]\r\nk=1\r\nK=2\r\n", "s", "k", nullptr, TRUE,
          "[s]\r\nK=2\r\n"),
    write("null_text_deletes_a_bare_line", "[s]\r\nk\r\nm=1\r\n", "s", "k", nullptr, TRUE,
          "[s]\r\nm=1\r\n"),
    write("null_key_deletes_the_section", "[s]\r\nk=1\r\n[t]\r\na=1\r\n[u]\r\n", "t", nullptr,
          nullptr, TRUE, "[s]\r\nk=1\r\n[u]\r\n"),
    write("null_key_deletes_the_first_section_only", "[s]\r\nk=1\r\n[S]\r\nk=2\r\n", "s", nullptr,
          nullptr, TRUE, "[S]\r\nk=2\r\n"),
    write("null_key_with_text_deletes_the_section", "[s]\r\nk=1\r\n[t]\r\n", "s", nullptr, "v",
          TRUE, "[t]\r\n"),
    write("deleting_a_missing_key_leaves_file_alone", "[s]\n k = 1 \n", "s", "j", nullptr, TRUE,
          unchanged),
    write("deleting_a_missing_section_leaves_file_alone", "[s]\n k = 1 \n", "t", nullptr, nullptr,
          TRUE, unchanged),
    write("deleting_in_a_missing_file_creates_nothing", "", "s", "k", nullptr, TRUE, unchanged)
        .at(Place::no_file),

    // Failures.
    write("null_section_fails", "[s]\r\nk=1\r\n", nullptr, "k", "v", FALSE, unchanged),
    write("missing_folder_fails", "", "zavx", "Kigou", "0", FALSE, unchanged)
        .at(Place::missing_folder),
    write("path_is_a_folder_fails", "", "zavx", "Kigou", "0", FALSE, unchanged).at(Place::folder),
};

}  // namespace profile_cases
