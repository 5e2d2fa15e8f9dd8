// The program's texts, in one place: what its message boxes, file dialogs,
// window and icon show. Narrow literals are code page 932 bytes. The menu's
// texts are the resource script's.
#pragma once

// The caption of every message box.
inline constexpr char seed_error_caption[] = "error";

// The builder's refusals. The last two are followed by a line break and the path.
inline constexpr char seed_too_small_text[] = "もっとサイズの大きいファイルにしてください";
inline constexpr char seed_source_unreadable_text[] =
    "シードの元にするファイルを読み込めませんでした。";
inline constexpr char seed_destination_unwritable_text[] = "シードファイルを書き込めませんでした。";

// A write of zav.ini that failed; followed by its path.
inline constexpr char settings_unwritable_text[] = "設定ファイルに書き込めません: ";

// A file dialog's, when the chosen name would reach another file.
inline constexpr char inexact_name_text[] =
    "ファイル名かフォルダー名に、このシステムの文字コードで表せない文字があります。"
    "別の名前を指定してください。";
// Likewise, when a part of the name ends in a dot or a space, which the system drops.
inline constexpr char stripped_name_text[] =
    "ファイル名かフォルダー名が、ピリオドかスペースで終わっています。"
    "別の名前を指定してください。";
// Likewise, when a name holds a control character (a line feed would add
// lines to zav.ini).
inline constexpr char control_character_name_text[] =
    "ファイル名かフォルダー名に、改行などの制御文字があります。別の名前を指定してください。";
// Likewise, when the path is longer than the dialog can hand back whole.
inline constexpr char long_path_text[] =
    "ファイルのパスが長すぎます。もっと短いフォルダーか名前を指定してください。";

// File-type lists: pairs of description and pattern, ending with an empty string.
inline constexpr char seed_file_types[] = "シードファイル(*.sed)\0*.sed\0ファイル(*.*)\0*.*\0";
inline constexpr char source_file_types[] = "ファイル(*.*)\0*.*\0";
inline constexpr char destination_file_types[] = "シードファイル(*.*)\0*.*\0";
inline constexpr char source_dialog_title[] =
    "シードの元にするファイルの指定 100kb以上のファイルを指定してください";
inline constexpr char destination_dialog_title[] = "作成するシードファイルの指定";

// The hidden window's title and the icon's tip.
inline constexpr char main_window_title[] = "zavx";
inline constexpr char tray_icon_tip[] = "ZAV";
