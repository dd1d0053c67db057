#pragma once
// The directories of the sysop consoles' endpoints: one per Unix user in the door's data
// directory, which other users (the members of a BBS's group) may write too. A user's
// directory is trusted only when it is a real directory of that user that nobody else may
// write; another user can take its name, never stand in for it.
#include <sys/types.h>

#include <string>
#include <vector>

// This user's directory, `prefix` and the effective uid in `data_dir` (which ends in '/'):
// made mode 0700, or taken when it is this user's own (the rights of group and others
// removed). When the name is not this user's (another user made it, or it is no directory),
// a directory of this user's named with an unguessable suffix serves instead, the one made
// before or a new one, and `warning` says so and why. False with the reason in `error`.
bool OwnConsoleDir(const std::string& data_dir, const std::string& prefix, std::string* dir,
                   std::string* warning, std::string* error);

// Ours: a directory (not a link to one) of this user with no rights for anyone else, made so
// when it is missing. False with the reason.
bool PrivateDir(const std::string& dir, std::string* error);

struct ConsoleDir {
  std::string Path;
  uid_t Owner;
};
// The users' directories in `data_dir` that can be trusted: named `prefix` and the uid of
// their owner (and maybe a suffix), a real directory that neither group nor others may write.
// Each other entry of that prefix is left out with a line in `ignored` saying why. False with
// the reason in `error` when `data_dir` cannot be read.
bool FindConsoleDirs(const std::string& data_dir, const std::string& prefix,
                     std::vector<ConsoleDir>* dirs, std::vector<std::string>* ignored,
                     std::string* error);
// Empty when dir/name is a socket of the directory's owner (not a link), else why not.
std::string CheckEndpoint(const ConsoleDir& dir, const std::string& name);

// The names in `dir` that begin with `prefix`, sorted; false with the reason when the
// directory cannot be read (a missing one is empty).
bool ListDirectory(const std::string& dir, const std::string& prefix,
                   std::vector<std::string>* names, std::string* error);

uid_t EffectiveUser();
// The user's login name, or the number when the system knows none.
std::string UserName(uid_t uid);
