"""A scratch door install with one node for the benchmarks: the program and its screens copied
into a directory of their own, a DORINFO1.DEF of a remote caller in the node's directory, and
the environment of an ordinary start (none of the door's switches set)."""
import os, shutil, tempfile

SWITCHES = ("FOSSIL", "QT_DEBUG", "OUTBUFF", "RASEM", "KABLOOM_DATA")


def make_node(binary, prefix):
    """(root, door directory, node directory); the caller removes root."""
    root = tempfile.mkdtemp(prefix=prefix)
    door, node = os.path.join(root, "door"), os.path.join(root, "node1")
    os.makedirs(door); os.makedirs(node)
    shutil.copy(binary, door)
    for name in ("KABL.ANS", "KABLOOM.HLP", "KABLOPEN.ANS"):
        shutil.copy(os.path.join(os.path.dirname(binary), name), door)
    with open(os.path.join(node, "DORINFO1.DEF"), "wb") as f:
        f.write(b"BENCH BBS\r\nSysop\r\nPerson\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\n"
                b"john\r\nSMITH\r\nAnytown\r\n1\r\n100\r\n60\r\n")
    return root, door, node


def ordinary_environment():
    return {k: v for k, v in os.environ.items() if k not in SWITCHES}
