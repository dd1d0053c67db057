#include "platform/mounts.h"

#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include "temp_dir.h"

namespace {

// Lines as the kernel writes them: the CIFS client's protocol is among the super options,
// after the filesystem's type and source.
constexpr const char* kMountinfo =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "40 22 0:41 / /srv/bbs rw,relatime shared:20 - cifs //nas/bbs "
    "rw,vers=1.0,cache=strict,username=bbs,uid=0,noforceuid,unix,posixpaths\n"
    "41 22 0:42 / /srv/new rw,relatime - cifs //nas/bbs rw,vers=3.1.1,cache=strict\n"
    "42 22 0:43 /sub /srv/smb3 rw master:4 unbindable - smb3 //nas/bbs rw,vers=1.0\n"
    "43 22 0:44 / /srv/nfs rw - nfs nas:/bbs rw,vers=3,addr=10.0.0.1\n"
    "44 22 0:45 / /srv/odd\\040name rw - cifs //nas/x rw,vers=1.0x,nounix\n";

TEST(Mounts, OnlyAnSmb1MountOfTheDeviceIsUnsound) {
  struct Case {
    unsigned major, minor;
    const char* unsound;
  } cases[] = {
      {8, 1, ""},          // a local disk
      {0, 41, "SMB 1.0"},  // cifs vers=1.0 with unix extensions
      {0, 42, ""},         // SMB 3.1.1
      {0, 43, "SMB 1.0"},  // the type smb3 and optional fields before the dash
      {0, 44, ""},         // NFS
      {0, 45, ""},         // an option that only starts like vers=1.0
      {0, 99, ""},         // a device the table does not hold
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.major) + ":" + std::to_string(c.minor));
    EXPECT_EQ(UnsoundSharedFilesystem(kMountinfo, makedev(c.major, c.minor)), c.unsound);
  }
  EXPECT_EQ(UnsoundSharedFilesystem("", makedev(0, 41)), "");
  EXPECT_EQ(UnsoundSharedFilesystem("40 22 0:41 / /x rw -\n", makedev(0, 41)), "");  // cut short
}

TEST(Mounts, ALocalDirectoryOrAMissingOneIsNotUnsound) {
  TempDir dir;
  EXPECT_EQ(UnsoundSharedFilesystem(dir.Path()), "");
  EXPECT_EQ(UnsoundSharedFilesystem(dir / "missing"), "");
}

}  // namespace
