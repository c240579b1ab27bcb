"""An FTP server for tests, on 127.0.0.1 only.

Usage: ftp_test_server.py [--cut-uploads-after BYTES] [--stall-uploads-after BYTES]
                          [--throttle-uploads BYTES] [--rename allow|refuse|not-over]
                          PASSIVE_FIRST PASSIVE_LAST USER PASSWORD HOME [USER PASSWORD HOME ...]

Listens on a free port, prints "READY <port>" on a line of its own once it accepts
connections, and serves until it is killed. Every user may list, read, write and make
folders in its own home folder.

--cut-uploads-after BYTES  every upload's data connection is reset once BYTES have arrived;
                           what came until then stays in the file, the reply is 426.
--stall-uploads-after BYTES  every upload's data connection stops being read once BYTES have
                           arrived and is held open: the client's sending stalls.
--throttle-uploads BYTES   every upload is read at BYTES a second: slow, but never stalled.
--drip-reply VERB          the reply to VERB (RNFR or QUIT) is a multi-line reply whose lines
                           keep coming and never end: a server slow on the control connection.
--rename refuse            RNFR and RNTO are refused (550), as on servers without renaming.
--rename not-over          RNTO onto an existing file is refused (550).
"""
import argparse
import socket
import struct
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def cutting_dtp_handler(limit):
    class CuttingDTPHandler(DTPHandler):
        def handle_read(self):
            if not self.receive:
                return super().handle_read()
            try:
                chunk = self.recv(self.ac_in_buffer_size)
            except socket.error:
                return self.handle_error()
            if not chunk:
                self.transfer_finished = True
                return
            left = limit - self.tot_bytes_received
            self.tot_bytes_received += len(chunk)
            self.file_obj.write(chunk[:max(left, 0)])
            if self.tot_bytes_received < limit:
                return
            # A reset, not an orderly close: the client's next send fails.
            self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self._resp = ("426 Connection reset; transfer aborted.", lambda *args: None)
            self.close()

        handle_read_event = handle_read

    return CuttingDTPHandler


def stalling_dtp_handler(limit):
    class StallingDTPHandler(DTPHandler):
        def handle_read(self):
            super().handle_read()
            if self.receive and self.tot_bytes_received >= limit:
                # Off the loop, still open: nothing more is read, nothing is closed.
                self.del_channel()

        handle_read_event = handle_read

    return StallingDTPHandler


def throttled_dtp_handler(bytes_per_second):
    class SlowDTPHandler(ThrottledDTPHandler):
        read_limit = bytes_per_second

    return SlowDTPHandler


def make_handler(options, authorizer):
    class Handler(FTPHandler):
        _drip = None

        def drip_reply(self, code):
            self._drip = self.ioloop.call_every(0.2, lambda: self.push("%s-still working\r\n" % code))

        def close(self):
            if self._drip is not None:
                self._drip.cancel()
                self._drip = None
            super().close()

        def ftp_QUIT(self, line):
            if options.drip_reply == "QUIT":
                return self.drip_reply("221")
            return super().ftp_QUIT(line)

        def ftp_RNFR(self, path):
            if options.drip_reply == "RNFR":
                return self.drip_reply("350")
            if options.rename == "refuse":
                self.respond("550 Renaming is not allowed.")
                return None
            return super().ftp_RNFR(path)

        def ftp_RNTO(self, path):
            if options.rename == "refuse" or (options.rename == "not-over" and self.fs.lexists(path)):
                self._rnfr = None
                self.respond("550 The target exists.")
                return None
            return super().ftp_RNTO(path)

    Handler.authorizer = authorizer
    Handler.passive_ports = range(options.passive_first, options.passive_last + 1)
    Handler.permit_foreign_addresses = False
    Handler.banner = "ravelstone test server"
    # No pause after a refused login: tests try wrong passwords on purpose.
    Handler.auth_failed_timeout = 0
    if options.cut_uploads_after is not None:
        Handler.dtp_handler = cutting_dtp_handler(options.cut_uploads_after)
    if options.stall_uploads_after is not None:
        Handler.dtp_handler = stalling_dtp_handler(options.stall_uploads_after)
    if options.throttle_uploads is not None:
        Handler.dtp_handler = throttled_dtp_handler(options.throttle_uploads)
    return Handler


def parse(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--cut-uploads-after", type=int)
    parser.add_argument("--stall-uploads-after", type=int)
    parser.add_argument("--throttle-uploads", type=int)
    parser.add_argument("--drip-reply", choices=("RNFR", "QUIT"))
    parser.add_argument("--rename", choices=("allow", "refuse", "not-over"), default="allow")
    parser.add_argument("passive_first", type=int)
    parser.add_argument("passive_last", type=int)
    parser.add_argument("users", nargs="+")
    options = parser.parse_args(argv[1:])
    if len(options.users) % 3 != 0:
        parser.error("users come as USER PASSWORD HOME")
    return options


def main(argv):
    options = parse(argv)
    authorizer = DummyAuthorizer()
    for i in range(0, len(options.users), 3):
        user, password, home = options.users[i:i + 3]
        authorizer.add_user(user, password, home, perm="elradfmwMT")

    server = FTPServer(("127.0.0.1", 0), make_handler(options, authorizer))
    port = server.socket.getsockname()[1]
    sys.stdout.write("READY %d\n" % port)
    sys.stdout.flush()
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    import logging
    logging.basicConfig(level=logging.WARNING)
    main(sys.argv)
