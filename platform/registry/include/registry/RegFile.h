// The registry editor's text format (.reg): reading "Windows Registry Editor
// Version 5.00" files (UTF-16LE with BOM, or UTF-8 with or without BOM) and
// "REGEDIT4" files (8-bit), writing either, importing a file into the hives
// all or nothing, and exporting a key with everything below it.
//
// Text values: REG_SZ "text" of a 5.00 file is stored as UTF-8 with a
// terminating zero; a REGEDIT4 file's bytes are stored as they stand. hex(N)
// data is always the exact bytes of the value. A REG_SZ that is not plain
// zero-terminated text (a one-byte flag, embedded zeros, line breaks) is
// written as hex(1) so that it comes back byte for byte.
#pragma once

#include <string>
#include <vector>

#include "registry/Registry.h"

namespace velmo::reg {

enum class RegFileFormat { Version5, Regedit4 };

struct RegFileValue {
    std::string name;     // "" is the default value (@)
    bool remove = false;  // "name"=-
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    int line = 0;  // where it stood in the file read (0 when not read from a file)
};

struct RegFileKey {
    std::string path;     // full key name, e.g. HKEY_CURRENT_USER\Software\VelmoWebcam
    bool remove = false;  // [-path]
    std::vector<RegFileValue> values;
    int line = 0;
};

struct RegFileDocument {
    RegFileFormat format = RegFileFormat::Version5;
    std::vector<RegFileKey> keys;
};

// Parses a whole file. Returns ERROR_SUCCESS, or ERROR_INVALID_DATA with
// *error set to "line N: reason" for the first bad line (doc is then left
// incomplete and must not be applied).
[[nodiscard]] LONG ParseRegFile(const std::vector<BYTE>& bytes, RegFileDocument* doc,
                                std::string* error);

// Writes doc in its format: Version5 as UTF-16LE with BOM and CRLF line ends,
// Regedit4 as 8-bit text with CRLF. Returns ERROR_INVALID_DATA with *error set
// when a key or value name cannot be written in that format (a line break in
// it, or, for Version5, bytes that are not UTF-8 text).
[[nodiscard]] LONG FormatRegFile(const RegFileDocument& doc, std::vector<BYTE>* bytes,
                                 std::string* error);

// Applies a parsed document: [key] creates, [-key] deletes the key with all
// below it, "name"=- deletes a value. Each destination hive changes in one
// transaction; on any failure nothing is changed and *error names the line.
[[nodiscard]] LONG ApplyRegFile(const RegFileDocument& doc, std::string* error);

// Reads, checks and applies a file. ERROR_FILE_NOT_FOUND or ERROR_ACCESS_DENIED
// when it cannot be read, ERROR_INVALID_DATA when it is malformed (nothing is
// changed), else the result of ApplyRegFile.
[[nodiscard]] LONG ImportRegFile(const std::string& file, std::string* error);

// Snapshot of a key (given as root and path) and everything below it, keys
// in the order key, its values, then each subkey in turn. Key names come out
// as stored. ERROR_FILE_NOT_FOUND when the key does not exist.
[[nodiscard]] LONG ReadRegTree(HKEY root, const std::string& subKey, RegFileDocument* doc);

// Exports a key and everything below it as a version 5.00 file, replacing
// file atomically. Returns ERROR_FILE_NOT_FOUND when the key does not exist,
// ERROR_CANTWRITE (with *error) when the file cannot be written.
[[nodiscard]] LONG ExportRegFile(HKEY root, const std::string& subKey, const std::string& file,
                                 std::string* error);

}  // namespace velmo::reg
