#pragma once
// The sysop's console reached from elsewhere (on a Linux BBS the node has no terminal of its
// own): the node's private endpoint CONSOLE.uid/NODEnn in its data directory, the frames of the
// screen model it offers to the consoles attached there, and their keys, which act as the
// local keyboard's.

// Opens the endpoint once the drop file has named the node; a node without one runs on
// unwatched, and why is logged in its error log (as is a directory of its user's that another
// user has taken).
void OpenSysopConsole();
// Tells the attached consoles that the node ends with `exit_code` and removes the endpoint.
void CloseSysopConsole(int exit_code);
