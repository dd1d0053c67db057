#include "platform/console_dirs.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

bool Fail(std::string* error, const std::string& what, int err) {
  *error = what + ": " + std::strerror(err);
  return false;
}

// Why `path` is not a directory of `owner` closed to writers other than its owner (only
// group and others' write rights count when `writers_only`, all their rights otherwise);
// empty when it is.
std::string Unfit(const std::string& path, uid_t owner, bool writers_only) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (S_ISLNK(st.st_mode)) return "a symbolic link, not a directory";
  if (!S_ISDIR(st.st_mode)) return "not a directory";
  if (st.st_uid != owner) return "it belongs to user " + UserName(st.st_uid);
  if (writers_only && (st.st_mode & 022) != 0) return "group or others may write it";
  return "";
}

// The uid that a directory's name gives after `prefix`: its digits up to the end or a '.'.
bool NamedUid(const std::string& name, const std::string& prefix, uid_t* uid) {
  size_t end = name.find('.', prefix.size());
  std::string digits = name.substr(prefix.size(), end - prefix.size());
  if (digits.empty() || digits.size() > 10 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *uid = static_cast<uid_t>(std::stoul(digits));
  return true;
}

// A directory of this user's with a suffix that nobody can have taken before: one made by an
// earlier node, else a new one.
bool StandInDir(const std::string& base, std::string* dir, std::string* error) {
  size_t slash = base.rfind('/');
  std::vector<std::string> names;
  if (!ListDirectory(base.substr(0, slash + 1), base.substr(slash + 1) + ".", &names, error))
    return false;
  std::string why;
  for (const std::string& name : names) {
    *dir = base.substr(0, slash + 1) + name;
    if (PrivateDir(*dir, &why)) return true;
  }
  std::string made = base + ".XXXXXX";
  if (!mkdtemp(made.data())) return Fail(error, made, errno);
  *dir = made;
  return true;
}

}  // namespace

bool PrivateDir(const std::string& dir, std::string* error) {
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return Fail(error, dir, errno);
  std::string why = Unfit(dir, geteuid(), false);
  if (!why.empty()) {
    *error = dir + ": " + why;
    return false;
  }
  // Closed through a descriptor of the directory itself, so that a link put in its place
  // meanwhile changes nothing.
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Fail(error, dir, errno);
  struct stat st {};
  int err = fstat(fd, &st) != 0 ? errno : 0;
  if (err == 0 && st.st_uid != geteuid()) err = EPERM;
  if (err == 0 && (st.st_mode & 077) != 0 && fchmod(fd, 0700) != 0) err = errno;
  close(fd);
  return err == 0 || Fail(error, dir, err);
}

bool OwnConsoleDir(const std::string& data_dir, const std::string& prefix, std::string* dir,
                   std::string* warning, std::string* error) {
  std::string base = data_dir + prefix + std::to_string(geteuid());
  warning->clear();
  std::string why;
  if (PrivateDir(base, &why)) {
    *dir = base;
    return true;
  }
  if (!StandInDir(base, dir, error)) {
    *error = why + "; " + *error;
    return false;
  }
  *warning = why + "; the sysop consoles reach this user's nodes through " + *dir + " instead";
  return true;
}

bool FindConsoleDirs(const std::string& data_dir, const std::string& prefix,
                     std::vector<ConsoleDir>* dirs, std::vector<std::string>* ignored,
                     std::string* error) {
  dirs->clear();
  std::vector<std::string> names;
  if (!ListDirectory(data_dir, prefix, &names, error)) return false;
  for (const std::string& name : names) {
    std::string path = data_dir + name;
    uid_t uid = 0;
    std::string why =
        NamedUid(name, prefix, &uid) ? Unfit(path, uid, true) : "not named after a user";
    if (why.empty())
      dirs->push_back({path, uid});
    else
      ignored->push_back(path + ": " + why);
  }
  return true;
}

std::string CheckEndpoint(const ConsoleDir& dir, const std::string& name) {
  struct stat st {};
  if (lstat((dir.Path + "/" + name).c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISSOCK(st.st_mode)) return "not a socket";
  if (st.st_uid != dir.Owner) return "it belongs to user " + UserName(st.st_uid);
  return "";
}

bool ListDirectory(const std::string& dir, const std::string& prefix,
                   std::vector<std::string>* names, std::string* error) {
  names->clear();
  DIR* listing = opendir(dir.c_str());
  if (!listing) return errno == ENOENT || Fail(error, dir, errno);
  while (dirent* entry = readdir(listing))
    if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0)
      names->push_back(entry->d_name);
  closedir(listing);
  std::sort(names->begin(), names->end());
  return true;
}

uid_t EffectiveUser() {
  return geteuid();
}

std::string UserName(uid_t uid) {
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found) return found->pw_name;
  return std::to_string(uid);
}
