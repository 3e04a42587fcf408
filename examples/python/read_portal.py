"""Opens a controller, reads its identity, its clock and a tag message, and closes it.

Usage: python3 read_portal.py [HOST [PORT]]   (talvex-sim --tcp 127.0.0.1:4001 answers)
"""

import sys

import talvex

host = sys.argv[1] if len(sys.argv) > 1 else "127.0.0.1"
port = int(sys.argv[2]) if len(sys.argv) > 2 else 4001
with talvex.open_net(host, port) as controller:
    print("identity:", *controller.info())
    print("clock:", controller.clock().hex(" ").upper())
    tag = controller.tag_message()
    print("tag:", tag.head.hex(" ").upper() if tag else "none waiting")
