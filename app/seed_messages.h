// What the builder tells the user, in one place. Narrow literals are code
// page 932 bytes.
#pragma once

inline constexpr char seed_error_caption[] = "error";
inline constexpr char seed_too_small_text[] = "もっとサイズの大きいファイルにしてください";
// Followed by a line break and the path.
inline constexpr char seed_source_unreadable_text[] =
    "シードの元にするファイルを読み込めませんでした。";
inline constexpr char seed_destination_unwritable_text[] = "シードファイルを書き込めませんでした。";
// A file dialog's, when the chosen name would reach another file.
inline constexpr char inexact_name_text[] =
    "ファイル名かフォルダー名に、このシステムの文字コードで表せない文字があります。"
    "別の名前を指定してください。";
// Likewise, when a part of the name ends in a dot or a space, which the system drops.
inline constexpr char stripped_name_text[] =
    "ファイル名かフォルダー名が、ピリオドかスペースで終わっています。"
    "別の名前を指定してください。";
