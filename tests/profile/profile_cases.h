// One table of private-profile cases. The host test runs it against the
// stand-in and the Windows build against kernel32; both check the same
// expectations, so the two agree or one of them fails.
//
// Strings in this file are code page 932 bytes (the build's narrow charset).
#pragma once

#include <string_view>

#include "platform/win32.h"

namespace profile_cases {

// The two calls the program makes.
enum class Call { get_int, write };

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
  const char* text;  // the text of write
  int fallback;      // the default of get_int
  UINT result;       // expected of either call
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
  return {name, Place::file, file, Call::get_int, section, key, nullptr, fallback, expect, {}};
}

constexpr Case write(const char* name, std::string_view file, const char* section, const char* key,
                     const char* text, BOOL expect, std::string_view after) {
  return {name, Place::file, file, Call::write, section, key, text, 0, static_cast<UINT>(expect),
          after};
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
    get_int("blanks_around_names_and_value", "[ s ]\r\n\t k \t=  12  \r\n", "s", "k", 77, 12),
    get_int("query_names_are_trimmed", "[s]\r\nk=3\r\n", " s ", " k ", 77, 3),
    get_int("first_of_two_keys_wins", "[s]\r\nk=1\r\nK=2\r\n", "s", "k", 77, 1),
    get_int("only_the_first_of_two_sections_counts", "[s]\r\nk=1\r\n[x]\r\n[S]\r\nj=2\r\n", "s",
            "j", 77, 77),
    get_int("header_ends_at_last_bracket", "[a]b] junk\r\nk=1\r\n", "a]b", "k", 77, 1),
    get_int("unclosed_header_is_a_key_line", "[s]\r\n[u\r\nk=1\r\n", "s", "k", 77, 1),
    get_int("line_without_equals_is_no_value", "[s]\r\nk\r\nm=1\r\n", "s", "k", 77, 77),
    get_int("line_without_equals_hides_a_later_key", "[s]\r\nk\r\nk=5\r\n", "s", "k", 77, 77),
    get_int("empty_key_name", "[s]\r\n=4\r\n", "s", "", 77, 4),
    get_int("lines_before_any_section", "k=6\r\n[s]\r\nk=1\r\n", "", "k", 77, 6),
    get_int("value_starts_after_the_first_equals", "[s]\r\nk=5=6\r\n", "s", "k", 77, 5),
    get_int("comment_line_is_found_by_its_name", "[s]\r\n;k=8\r\n", "s", ";k", 77, 8),
    get_int("comment_line_is_not_the_key", "[s]\r\n;k=8\r\n", "s", "k", 77, 77),
    get_int("hash_line_is_a_key", "[s]\r\n#k=8\r\n", "s", "#k", 77, 8),

    // Line ends.
    get_int("lf_lines", "[s]\nk=2\n", "s", "k", 77, 2),
    get_int("cr_lines", "[s]\rk=3\r", "s", "k", 77, 3),
    get_int("no_final_line_end", "[s]\r\nk=4", "s", "k", 77, 4),

    // Code page 932 bytes.
    get_int("cp932_key", "[s]\r\n表=3\r\n", "s", "表", 77, 3),
    // "ア" is 83 41 and "ヂ" is 83 61: a trail byte is not a letter.
    get_int("trail_byte_is_not_folded", "[s]\r\nア=1\r\n", "s", "ヂ", 77, 77),
    get_int("fullwidth_letters_are_not_folded", "[s]\r\nＡ=1\r\n", "s", "ａ", 77, 77),
    // "ゾ" is 83 5D: its trail byte is not the closing bracket.
    get_int("trail_byte_is_not_a_bracket", "[ゾ]\r\nk=1\r\n[xゾ\r\nj=2\r\n", "ゾ", "j", 77, 2),

    // A file that begins with a UTF-8 byte-order mark holds UTF-8 ("表" is
    // E8 A1 A8, "ソ" E3 82 BD); the callers' names stay code page 932.
    get_int("utf8_mark_before_the_section", "\xEF\xBB\xBF[zavx]\r\nKigou=0\r\n", "zavx", "Kigou", 1,
            0),
    get_int("utf8_mark_before_a_key_on_the_first_line", "\xEF\xBB\xBFk=6\r\n[s]\r\nk=1\r\n", "",
            "k", 77, 6),
    get_int("utf8_mark_after_a_blank_is_text", " \xEF\xBB\xBF[s]\r\nk=3\r\n", "s", "k", 77, 77),
    get_int("utf8_names_match_the_callers_932", "\xEF\xBB\xBF[\xE8\xA1\xA8]\r\n\xE3\x82\xBD=4\r\n",
            "表", "ソ", 77, 4),
    get_int("utf8_file_holds_no_932", "\xEF\xBB\xBF[表]\r\nソ=4\r\n", "表", "ソ", 77, 77),
    // "あ" is E3 81 82, and 82 is a code page 932 lead byte: the "]" after it
    // still closes the header.
    get_int("utf8_section_ends_in_a_932_lead_byte", "\xEF\xBB\xBF[\xE3\x81\x82]\r\nk=4\r\n", "あ",
            "k", 77, 4),
    get_int("utf8_names_any_case", "\xEF\xBB\xBF[ZAVX]\r\nkigou=5\r\n", "zavx", "Kigou", 1, 5),
    // "１" (EF BC 91) and a byte that is no UTF-8 end the number.
    get_int("utf8_fullwidth_digit", "\xEF\xBB\xBF[s]\r\nk=\xEF\xBC\x91\r\n", "s", "k", 77, 0),
    get_int("utf8_broken_byte_ends_the_number",
            "\xEF\xBB\xBF[s]\r\nk=7\xFF"
            "5\r\n",
            "s", "k", 77, 7),
    get_int("utf8_quoted", "\xEF\xBB\xBF[s]\r\nk=\"12\"\r\n", "s", "k", 77, 12),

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
    // Trimmed as blanks, so the quotes are the value's own.
    int_value("int_vertical_tab_and_form_feed_are_blanks", "\v\"5\"\f", 5),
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

    // A UTF-8 file keeps its mark, and what is written goes in as UTF-8.
    write("utf8_mark_kept", "\xEF\xBB\xBF[zavx]\r\nKigou=0\r\n", "zavx", "Kigou", "1", TRUE,
          "\xEF\xBB\xBF[zavx]\r\nKigou=1\r\n"),
    write("utf8_mark_alone", "\xEF\xBB\xBF", "zavx", "Kigou", "0", TRUE,
          "\xEF\xBB\xBF[zavx]\r\nKigou=0\r\n"),
    write("utf8_same_value_leaves_file_alone", "\xEF\xBB\xBF[zavx]\nKigou=0\n", "zavx", "Kigou",
          "0", TRUE, unchanged),
    write("utf8_mark_kept_before_a_key_on_the_first_line", "\xEF\xBB\xBFk=6\r\n", "", "k", "7",
          TRUE, "\xEF\xBB\xBFk=7\r\n"),
    write("utf8_text_from_932", "\xEF\xBB\xBF[s]\r\n", "s", "seed", "C:\\表\\ソ 1.sed", TRUE,
          "\xEF\xBB\xBF[s]\r\nseed=C:\\\xE8\xA1\xA8\\\xE3\x82\xBD 1.sed\r\n"),
    write("utf8_names_from_932", "\xEF\xBB\xBF[\xE8\xA1\xA8]\r\n\xE3\x82\xBD=1\r\n", "表", "ソ",
          "2", TRUE, "\xEF\xBB\xBF[\xE8\xA1\xA8]\r\n\xE3\x82\xBD=2\r\n"),
    // "あ" E3 81 82 and "い" E3 81 84, new, go in as UTF-8, the header closed
    // right after the name.
    write("utf8_new_names_from_932", "\xEF\xBB\xBF[s]\r\n", "あ", "い", "1", TRUE,
          "\xEF\xBB\xBF[s]\r\n[\xE3\x81\x82]\r\n\xE3\x81\x84=1\r\n"),
    // The single bytes 80, A0, FD-FF and the half-width "ｱ" (B1); a lead
    // byte with a byte that cannot follow it, and a pair of no character,
    // are each "・" (E3 83 BB); a lead byte at the end is dropped.
    write(
        "utf8_odd_932_text", "\xEF\xBB\xBF", "s", "k",
        "a\x80\xA0\xFD\xFE\xFF\xB1\x95 b\xEF\xBB\x95", TRUE,
        "\xEF\xBB\xBF[s]\r\nk=a\xC2\x80\xEF\xA3\xB0\xEF\xA3\xB1\xEF\xA3\xB2\xEF\xA3\xB3\xEF\xBD\xB1"
        "\xE3\x83\xBB"
        "b\xE3\x83\xBB\r\n"),
    // Bytes that are no UTF-8 come back as U+FFFD (EF BF BD): a byte that
    // cannot begin a character, and a start cut short.
    write("utf8_broken_bytes_rewritten",
          "\xEF\xBB\xBF[s]\r\nu=a\xFF"
          "b\xE3\x82\r\nv=\xC0\xAF|\xED\xA0\x80|\xF4\x90\x80\x80|\x80\r\n",
          "s", "k", "1", TRUE,
          "\xEF\xBB\xBF[s]\r\nu=a\xEF\xBF\xBD"
          "b\xEF\xBF\xBD\r\nv=\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD|"
          "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD\r\nk=1\r\n"),

    // Failures.
    write("null_section_fails", "[s]\r\nk=1\r\n", nullptr, "k", "v", FALSE, unchanged),
    write("missing_folder_fails", "", "zavx", "Kigou", "0", FALSE, unchanged)
        .at(Place::missing_folder),
    write("path_is_a_folder_fails", "", "zavx", "Kigou", "0", FALSE, unchanged).at(Place::folder),
};

}  // namespace profile_cases
