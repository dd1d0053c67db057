#pragma once
// Small files of our own beside the game's record files: written whole through a temporary
// name, read with a bound, moved across filesystems, flag files made only when absent, lines
// appended and synced. No call follows a symbolic link to a file. Failures say the file and
// the system's reason in `error`.
#include <cstdint>
#include <string>
#include <vector>

bool MakeDirectory(const std::string& dir, std::string* error);  // an existing one will do
// `bytes` as `path`, written to the same name with its last character '$', synced and renamed.
bool WriteFileWhole(const std::string& path, const std::string& bytes, std::string* error);
// What a regular file holds; false for anything else or more than `longest` bytes.
bool ReadSmallFile(const std::string& path, size_t longest, std::string* bytes);
// Moves a file into `dir` (made when missing) as `name`, copying it across filesystems.
bool MoveFileInto(const std::string& from, const std::string& dir, const std::string& name,
                  std::string* error);
bool RemoveFile(const std::string& path, std::string* error);
bool PathExists(const std::string& path);
// The names in a directory, sorted (none when it cannot be read).
std::vector<std::string> DirectoryNames(const std::string& dir);
// Creates `path` holding `text` only when nothing of that name exists: 0 when made,
// kFlagExists when something was there, otherwise the errno (with `error`).
constexpr int kFlagExists = -1;
int CreateFlagFile(const std::string& path, const std::string& text, std::string* error);
// Appends `line` (which ends with its LF) and syncs; a last line without its end gets one
// first. The file is made when missing.
bool AppendLineSynced(const std::string& path, const std::string& line, std::string* error);

int ProcessId();
// The time in seconds since 1970, and a moment as local time in strftime's `format`.
int64_t UnixSeconds();
std::string LocalTimeText(int64_t unix_seconds, const char* format);
