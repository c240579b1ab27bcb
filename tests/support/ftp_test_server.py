"""An FTP server for tests, on 127.0.0.1 only.

Usage: ftp_test_server.py PASSIVE_FIRST PASSIVE_LAST USER PASSWORD HOME [USER PASSWORD HOME ...]

Listens on a free port, prints "READY <port>" on a line of its own once it accepts
connections, and serves until it is killed. Every user may list, read, write and make
folders in its own home folder.
"""
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main(argv):
    first, last = int(argv[1]), int(argv[2])
    authorizer = DummyAuthorizer()
    users = argv[3:]
    for i in range(0, len(users) - 2, 3):
        user, password, home = users[i:i + 3]
        authorizer.add_user(user, password, home, perm="elradfmwMT")

    class Handler(FTPHandler):
        pass

    Handler.authorizer = authorizer
    Handler.passive_ports = range(first, last + 1)
    Handler.permit_foreign_addresses = False
    Handler.banner = "ravelstone test server"
    # No pause after a refused login: tests try wrong passwords on purpose.
    Handler.auth_failed_timeout = 0

    server = FTPServer(("127.0.0.1", 0), Handler)
    port = server.socket.getsockname()[1]
    sys.stdout.write("READY %d\n" % port)
    sys.stdout.flush()
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    import logging
    logging.basicConfig(level=logging.WARNING)
    main(sys.argv)
