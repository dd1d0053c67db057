#pragma once
// What the mount table says of the filesystem that holds a file or directory.
#include <sys/types.h>

#include <string>

// Whether a filesystem type that statfs gives is SMB's (the kernel's CIFS client, any version).
bool IsSmbFilesystem(long type);
// Where `path` lies on a network filesystem whose locks do not hold across its hosts, what it
// is ("SMB 1.0"), for the sysop's log; empty elsewhere, and where the system does not tell.
std::string UnsoundSharedFilesystem(const std::string& path);
// The same from the text of a /proc/self/mountinfo, for the mount of device `device`.
std::string UnsoundSharedFilesystem(const std::string& mountinfo, dev_t device);
