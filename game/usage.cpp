#include "game/usage.h"

#include "platform/std_streams.h"

std::string UsageText() {
  return "Usage: kabloom [/D] [/Pn] [/S] [/Nn]\n"
         "       kabloom --dropfile PATH [--data DIR] [/Pn] [/S] [/Nn]\n"
         "       kabloom --help | --version\n"
         "A BBS door game. The BBS starts it in the node directory that holds its drop file,\n"
         "or names the file with --dropfile.\n"
         "\n"
         "  /D             read DOOR.SYS instead of DORINFO1.DEF\n"
         "  /Pn            at most n games per caller per day (1 to 32000; default 32000)\n"
         "  /S             no sysop status line at start (F1 to F9 show it)\n"
         "  /Nn            node number n, used in the names of the logs (default 01)\n"
         "  --dropfile PATH the drop file by its path, from any directory: DOOR32.SYS,\n"
         "                 DOOR.SYS or DORINFOn.DEF, in any case (also --dropfile=PATH)\n"
         "  --data DIR     the game's files and logs in DIR (wins over KABLOOM_DATA)\n"
         "  -h, --help, /? this text\n"
         "  --version      the program's name and version\n"
         "\n"
         "Environment:\n"
         "  FOSSIL         the caller's line: stdio (default), fd:N, tcp:HOST:PORT or a\n"
         "                 device such as /dev/ttyS0; add ,telnet for raw telnet and ,utf8\n"
         "                 for a caller whose terminal expects UTF-8\n"
         "  OUTBUFF=ON     rely on the line's transmit buffer; no RTS/CTS flow control\n"
         "  RASEM          directory of RemoteAccess semaphores (must exist)\n"
         "  QT_DEBUG=ON    write a debug log DEBUGnn.QTD\n"
         "  KABLOOM_DATA   directory of the game's files and logs (default: the program's)\n"
         "\n"
         "Exit codes and logs (KABLnn.ERR, KABLnn.LOG): see kabloom(6).\n";
}

bool AnswerInfoOption(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string parameter = argv[i];
    if (parameter == "--help" || parameter == "-h" || parameter == "/?") {
      WriteStandardOutput(UsageText());
      return true;
    }
    if (parameter == "--version") {
      WriteStandardOutput(std::string(kKabloomTitle) + "\n");
      return true;
    }
  }
  return false;
}
