// The error-text table: texts from "qvbin\qve.qbn" written by the script
// compiler, a few built-in texts that win over the file, and the generic text.
#include <cstring>
#include <vector>

#include "core/error_codes.h"
#include "core/error_report.h"
#include "core/error_texts.h"
#include "core/resource_files.h"

namespace {

struct ErrorTextEntry {
    uint32_t code;
    const char* text;
};

// [内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。
constexpr char kGenericText[] =
    "[\x93\xE0\x95\x94\x83G\x83\x89\x81[]\n\n\x83G\x83\x89\x81[\x95\xB6\x8E\x9A\x97\xF1\x82\xCC\x8Ew"
    "\x92\xE8\x83~\x83X\x82\xC5\x82\xB7\x81" "B\n\x83V\x83X\x83" "e\x83\x80\x8AJ\x94\xAD\x8E\xD2\x82\xDC"
    "\x82\xC5\x82\xA8\x96\xE2\x82\xA2\x8D\x87\x82\xED\x82\xB9\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81" "B";

// The notices that the licences of the libraries this program is built on, or
// loads when it runs, ask to be shown. The whole text fits the report buffer
// (1023 bytes), so the box shows all of it.
constexpr char kLicenseNotices[] =
    "This program uses the following libraries.\n\n"
    "SDL2\nCopyright (C) 1997-2023 Sam Lantinga. zlib License.\n\n"
    "FreeType\nPortions of this software are copyright (C) 2022 The FreeType Project "
    "(www.freetype.org). All rights reserved.\n\n"
    "Fontconfig\nCopyright (C) 2000-2007 Keith Packard and others. MIT License.\n\n"
    "libpng\nCopyright (c) 1995-2022 The PNG Reference Library Authors. "
    "PNG Reference Library License version 2.\n\n"
    "libjpeg-turbo\nThis software is based in part on the work of the Independent JPEG Group. "
    "IJG License, Modified BSD License.\n\n"
    "zlib\nCopyright (C) 1995-2022 Jean-loup Gailly and Mark Adler. zlib License.\n\n"
    "Ogg Vorbis (libogg, libvorbis)\nCopyright (c) 2002-2020 Xiph.org Foundation. BSD License.\n\n"
    "FFmpeg\nThis software uses libraries of the FFmpeg project (ffmpeg.org) under the LGPL version 2.1 or "
    "later.\n\n"
    "GTK\nCopyright (C) 1995-2023 the GTK Team and others. LGPL version 2.1 or later.\n\n"
    "GLib\nCopyright (C) 1995-2022 the GLib Team and others. LGPL version 2.1 or later.";

// Texts the engine needs even before (or without) the error-text file: memory,
// file and pack problems at start-up, and the licence notices.
constexpr ErrorTextEntry kBuiltInTexts[] = {
    {kErrorLicenseNotices, kLicenseNotices},
    // メモリ不足です。
    {kErrorOutOfMemory, "\x83\x81\x83\x82\x83\x8A\x95s\x91\xAB\x82\xC5\x82\xB7\x81" "B"},
    // [%s]ファイルを\n読み込めませんでした。
    {kErrorFileUnreadable, "[%s]\x83t\x83@\x83" "C\x83\x8B\x82\xF0\n\x93\xC7\x82\xDD\x8D\x9E\x82\xDF\x82\xDC\x82\xB9"
             "\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81" "B"},
    // メモリ不足のため[%s]ファイルを\n読み込めませんでした。
    {kErrorFileOutOfMemory, "\x83\x81\x83\x82\x83\x8A\x95s\x91\xAB\x82\xCC\x82\xBD\x82\xDF[%s]\x83t\x83@\x83" "C\x83\x8B"
             "\x82\xF0\n\x93\xC7\x82\xDD\x8D\x9E\x82\xDF\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81" "B"},
    // [%s]ファイルが\n存在しません。
    {kErrorFileMissing, "[%s]\x83t\x83@\x83" "C\x83\x8B\x82\xAA\n\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB9\x82\xF1\x81" "B"},
    // パックファイル中に破損ファイルが見つかりました。\n\nPacFile = %s\nFile = %s
    {kErrorPackEntryDamaged, "\x83p\x83" "b\x83N\x83t\x83@\x83" "C\x83\x8B\x92\x86\x82\xC9\x94j\x91\xB9\x83t\x83@\x83" "C"
             "\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB5\x82\xBD\x81" "B\n\nPacFile = %s\n"
             "File = %s"},
    // フォルダの数が多すぎます。
    {kErrorTooManyPackFolders, "\x83t\x83H\x83\x8B\x83_\x82\xCC\x90\x94\x82\xAA\x91\xBD\x82\xB7\x82\xAC\x82\xDC\x82\xB7\x81" "B"},
    // フォルダの階層が深すぎます。
    {kErrorPackFoldersTooDeep, "\x83t\x83H\x83\x8B\x83_\x82\xCC\x8AK\x91w\x82\xAA\x90[\x82\xB7\x82\xAC\x82\xDC\x82\xB7\x81" "B"},
    // パックファイル仕様が現在の仕様と一致しません。\n\n[%s]
    {kErrorPackVersion, "\x83p\x83" "b\x83N\x83t\x83@\x83" "C\x83\x8B\x8E" "d\x97l\x82\xAA\x8C\xBB\x8D\xDD\x82\xCC\x8E"
             "d\x97l\x82\xC6\x88\xEA\x92v\x82\xB5\x82\xDC\x82\xB9\x82\xF1\x81" "B\n\n[%s]"},
    // パックファイルを同時に扱えるのは %d 個までです。
    {kErrorTooManyPacks, "\x83p\x83" "b\x83N\x83t\x83@\x83" "C\x83\x8B\x82\xF0\x93\xAF\x8E\x9E\x82\xC9\x88\xB5\x82\xA6"
             "\x82\xE9\x82\xCC\x82\xCD %d \x8C\xC2\x82\xDC\x82\xC5\x82\xC5\x82\xB7\x81" "B"},
    // パックファイル内に含まれるファイルが、合計 %d 個を超えました。
    {kErrorTooManyPackEntries, "\x83p\x83" "b\x83N\x83t\x83@\x83" "C\x83\x8B\x93\xE0\x82\xC9\x8A\xDC\x82\xDC\x82\xEA\x82\xE9"
             "\x83t\x83@\x83" "C\x83\x8B\x82\xAA\x81" "A\x8D\x87\x8Cv %d \x8C\xC2\x82\xF0\x92\xB4\x82\xA6\x82\xDC"
             "\x82\xB5\x82\xBD\x81" "B"},
    // パックファイル内のファイル\n[%s]が\n重複しています。
    {kErrorDuplicatePackEntry, "\x83p\x83" "b\x83N\x83t\x83@\x83" "C\x83\x8B\x93\xE0\x82\xCC\x83t\x83@\x83" "C\x83\x8B\n[%s]"
             "\x82\xAA\n\x8F" "d\x95\xA1\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81" "B"},
    // メモリ不足により\n[%s]ファイルを展開出来ませんでした。
    {kErrorUnpackOutOfMemory, "\x83\x81\x83\x82\x83\x8A\x95s\x91\xAB\x82\xC9\x82\xE6\x82\xE8\n[%s]\x83t\x83@\x83" "C\x83\x8B"
             "\x82\xF0\x93W\x8AJ\x8Fo\x97\x88\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81" "B"},
    // [内部エラー]\n\nバッファ不足により\n[%s]ファイルを展開出来ませんでした。
    {kErrorUnpackBufferTooSmall, "[\x93\xE0\x95\x94\x83G\x83\x89\x81[]\n\n\x83o\x83" "b\x83t\x83@\x95s\x91\xAB\x82\xC9\x82\xE6"
             "\x82\xE8\n[%s]\x83t\x83@\x83" "C\x83\x8B\x82\xF0\x93W\x8AJ\x8Fo\x97\x88\x82\xDC\x82\xB9\x82\xF1"
             "\x82\xC5\x82\xB5\x82\xBD\x81" "B"},
    // [内部エラー]\n\nパックファイル[%s]が\nオープンできませんでした。
    {kErrorPackOpenFailed, "[\x93\xE0\x95\x94\x83G\x83\x89\x81[]\n\n\x83p\x83" "b\x83N\x83t\x83@\x83" "C\x83\x8B[%s]\x82\xAA"
             "\n\x83I\x81[\x83v\x83\x93\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81" "B"},
    // An object path that does not fit the 255-byte path buffers:
    // オブジェクトのパスが長すぎます。\n(255バイトまで)\n\n[%s]
    {kErrorPathTooLong, "\x83I\x83u\x83W\x83" "F\x83N\x83g\x82\xCC\x83p\x83X\x82\xAA\x92\xB7\x82\xB7\x82\xAC\x82\xDC"
             "\x82\xB7\x81" "B\n(255\x83o\x83" "C\x83g\x82\xDC\x82\xC5)\n\n[%s]"},
};

// The file stays in memory for the life of the process; the table points into it.
std::vector<uint8_t> gErrorTextFile;
ErrorTextEntry gErrorTextTable[kErrorTextTableSize];
int gErrorTextCount = 0;

uint32_t ReadU32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

const char* GenericErrorText() { return kGenericText; }

int LoadErrorTexts() {
    ResourceLocator locator;
    if (LoadResourceFile(&locator, "qvbin\\qve.qbn", 1, 1) != 0) return -1;
    gErrorTextFile = std::move(locator.buffer);
    gErrorTextCount = 0;
    for (ErrorTextEntry& entry : gErrorTextTable) entry = {0, ""};

    // Header: 8 bytes, the record count, 4 bytes; then code and NUL-terminated
    // text, back to back. A short or damaged file keeps the records that are
    // whole; a text must end inside the file.
    const uint8_t* data = gErrorTextFile.data();
    const size_t size = gErrorTextFile.size();
    if (size < 16) return 0;
    const uint32_t count = ReadU32(data + 8);
    size_t offset = 16;
    for (uint32_t i = 0; i < count && gErrorTextCount < kErrorTextTableSize; ++i) {
        if (size - offset < 4) break;
        const uint32_t code = ReadU32(data + offset);
        const size_t textStart = offset + 4;
        const void* end = std::memchr(data + textStart, 0, size - textStart);
        if (!end) break;
        gErrorTextTable[gErrorTextCount++] = {code, reinterpret_cast<const char*>(data + textStart)};
        offset = static_cast<size_t>(static_cast<const uint8_t*>(end) - data) + 1;
    }
    return 0;
}

const char* FindErrorText(int code) {
    const auto wanted = static_cast<uint32_t>(code);
    for (const ErrorTextEntry& entry : kBuiltInTexts) {
        if (entry.code == wanted) return entry.text;
    }
    for (int i = 0; i < gErrorTextCount; ++i) {
        if (gErrorTextTable[i].code == wanted) return gErrorTextTable[i].text;
    }
    return kGenericText;
}

void ResetErrorTexts() {
    gErrorTextCount = 0;
    gErrorTextFile.clear();
    gErrorTextFile.shrink_to_fit();
}
