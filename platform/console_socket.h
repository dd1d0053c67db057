#pragma once
// The sysop consoles' endpoint: a Unix-domain socket of whole messages (SOCK_SEQPACKET) in a
// directory only this user may enter, the peer's user checked on every connection, and the
// messages sent without ever waiting for a slow peer.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Listens on `dir`/`name`: the directory is made (mode 0700) or taken when it is this user's
// own (PrivateDir); a socket left by a killed process is replaced.
// False with the reason in `error`. One endpoint per process; it is removed at every end,
// a crash included.
bool OpenConsoleEndpoint(const std::string& dir, const std::string& name, std::string* error);
// Closes the endpoint and removes its socket, unless another process has replaced it since.
void CloseConsoleEndpoint();
int ConsoleEndpointFd();  // -1 when none is open

// The next waiting connection (non-blocking), or -1. `trusted` tells whether its user is this
// process's effective user or root.
int AcceptConsole(bool* trusted);
// The user of the process at the other end of a connection (as it was when it connected or
// listened); false when the system does not say.
bool PeerUser(int fd, uid_t* uid);

enum class SendResult { Sent, Busy, Gone };
// One whole message, never blocking: Busy when the peer has not taken enough yet.
SendResult SendMessage(int fd, const std::string& message);
// The next whole message into `message` (non-blocking): 1 read, 0 none waiting, -1 the peer
// is gone.
int ReceiveMessage(int fd, std::string* message);
void CloseConsole(int fd);
// Closes after the last message: what the peer still sends is read and dropped until it closes
// too or the monotonic clock reaches `deadline_ms`, so that unread bytes do not reset the
// connection before the peer has read that message.
void FinishConsole(int fd, int64_t deadline_ms);

// The console's side: connects to the endpoint at `path`. -1 with errno's reason in `error`
// and its number in `err` (ECONNREFUSED or ENOENT: no process listens there).
int ConnectConsole(const std::string& path, std::string* error, int* err);
// Blocks until one of `fds` is readable or `timeout_ms` passes (-1: no limit); the index of
// a readable one, -1 on time-out or a signal.
int WaitReadable(const std::vector<int>& fds, int timeout_ms);
