#!/usr/bin/env python3
"""The control protocol end to end: a Python client against control_probe on 127.0.0.1.

Every reply line goes through json.loads (decoded as latin-1: bytes above 127 pass unescaped).
Usage: control_client.py PATH_TO_CONTROL_PROBE
"""
import json
import select
import socket
import subprocess
import sys
import time

PROBE = sys.argv[1]
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what, flush=True)


def start(*args):
    proc = subprocess.Popen([PROBE, "--port", "0", *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    line = proc.stdout.readline().decode()
    prefix = "[cyc tcp] listening on 127.0.0.1:"
    if not line.startswith(prefix):
        proc.kill()
        raise SystemExit("probe did not start: %r" % line)
    return proc, int(line[len(prefix):])


class Client:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.buf = b""

    def send(self, data):
        self.sock.sendall(data if isinstance(data, bytes) else data.encode("latin-1"))

    def raw_line(self, timeout=5.0):
        deadline = time.time() + timeout
        while b"\n" not in self.buf:
            left = deadline - time.time()
            if left <= 0:
                return None
            r, _, _ = select.select([self.sock], [], [], left)
            if not r:
                return None
            chunk = self.sock.recv(65536)
            if not chunk:
                return None
            self.buf += chunk
        line, self.buf = self.buf.split(b"\n", 1)
        return line

    def reply(self, timeout=5.0):
        line = self.raw_line(timeout)
        if line is None:
            return None
        return json.loads(line.decode("latin-1"))

    def ask(self, line):
        self.send(line + "\n")
        return self.reply()

    def closed_without_reply(self, timeout=5.0):
        deadline = time.time() + timeout
        while time.time() < deadline:
            r, _, _ = select.select([self.sock], [], [], deadline - time.time())
            if r:
                try:
                    chunk = self.sock.recv(65536)
                except ConnectionResetError:
                    return self.buf == b""
                if not chunk:
                    return self.buf == b""
                self.buf += chunk
        return False

    def close(self):
        self.sock.close()


def listening_addresses(port):
    """Local addresses of listening sockets on the port, from /proc/net/tcp and tcp6."""
    found = []
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            rows = open(table).read().splitlines()[1:]
        except OSError:
            continue
        for row in rows:
            fields = row.split()
            address, local_port = fields[1].split(":")
            if int(local_port, 16) == port and fields[3] == "0A":
                found.append((table, address))
    return found


def protocol_run():
    proc, port = start()
    check(listening_addresses(port) == [("/proc/net/tcp", "0100007F")],
          "bound to 127.0.0.1 only: %r" % listening_addresses(port))

    c = Client(port)
    help_reply = c.ask("help")
    check(help_reply is not None and help_reply["id"] == 0 and help_reply["ok"] is True, "bare help: %r" % help_reply)
    names = [item["name"] for item in help_reply["commands"]]
    check(names == ["echo", "mark", "marks", "flood", "fail", "quit", "fmt", "fmt_bad", "help"], "help order: %r" % names)
    check(help_reply["commands"][0]["summary"] == 'echo "text", n and flag back', "summary escaped and read back")
    check(help_reply["commands"][4]["summary"] == "", "no summary gives an empty one")

    ids = [
        ('{"cmd":"echo","id":3}', 3),
        ('{"cmd":"echo","id":"12"}', 12),
        ('{"cmd":"echo","id":0x1F}', 31),
        ('{"cmd":"echo","id":010}', 8),
        ('{"cmd":"echo" , "id" :  -4 }', -4),
        ('{"cmd":"echo"}', 0),
        ('{"cmd":"echo","id":99999999999}', 2147483647),
    ]
    for line, want in ids:
        r = c.ask(line)
        check(r is not None and r["id"] == want and r["ok"] is True, "%s -> id %r" % (line, r))

    r = c.ask(r'{"cmd":"echo","id":1,"text":"a\"b\tc","n":"0x10","flag":true}')
    check(r == {"id": 1, "ok": True, "text": 'a"btc', "n": 16, "flag": True}, "echo fields: %r" % r)

    c.send('{"cmd":"nope","id":7}\n')
    line = c.raw_line()
    check(line == b'{"id":7,"ok":false,"err":"unknown command (try help)"}', "unknown command: %r" % line)

    # Malformed JSON: without a readable "cmd" the whole line is the name.
    for line, want_id in (('{"cmd":', 0), ('{"cmd":"nope","id":', 0), ('{cmd:echo,"id":4}', 4), ("{{{", 0)):
        r = c.ask(line)
        check(r == {"id": want_id, "ok": False, "err": "unknown command (try help)"}, "malformed %r: %r" % (line, r))
    r = c.ask('{"cmd":"echo","id":21,"text":"unterminated')
    check(r == {"id": 21, "ok": True, "text": "unterminated"}, "a string runs to the end of the line: %r" % r)

    c.send('{"cmd":"fail","id":9}\n')
    line = c.raw_line()
    check(line == b'{"id":9,"ok":false,"err":"bad\\u0009value \xe9"}', "error escaping: %r" % line)
    check(json.loads(line.decode("latin-1"))["err"] == "bad\tvalue \xe9", "error text read back")

    # Lines of blanks get no reply; a NUL byte and an over-long line get their exact replies, and
    # the connection keeps serving.
    c.send("   \n\r\n")
    c.send(b"ab\x00cd\n")
    check(c.raw_line() == b'{"id":0,"ok":false,"err":"NUL byte in command line"}', "NUL reply")
    longest = '{"cmd":"echo","id":5,"pad":"' + "x" * 8191
    longest = longest[:8189] + '"}'
    check(len(longest) == 8191, "fixture length")
    r = c.ask(longest)
    check(r is not None and r["id"] == 5, "8191-byte line served: %r" % r)
    c.send('{"cmd":"echo","id":6,"pad":"' + "y" * 9000 + '"}\n')
    check(c.raw_line() == b'{"id":0,"ok":false,"err":"command line too long"}', "over-long line reply")
    r = c.ask('{"cmd":"echo","id":77}')
    check(r is not None and r["id"] == 77, "served after the over-long line: %r" % r)

    # A burst of requests in one send: every reply arrives, in order.
    c.send("".join('{"cmd":"echo","id":%d}\n' % i for i in range(500)))
    got = [c.reply() for _ in range(500)]
    check([g["id"] if g else None for g in got] == list(range(500)), "burst replies in order")

    r = c.ask('{"cmd":"fmt","id":3}')
    check(r == {"id": 3, "ok": True, "v": 42, "s": "x"}, "formatted reply: %r" % r)
    c.send('{"cmd":"fmt_bad","id":4}\n')
    r = c.ask('{"cmd":"echo","id":5}')
    check(r == {"id": 5, "ok": True}, "a formatted text without an id sends nothing: %r" % r)

    check(c.ask("mark") == {"id": 0, "ok": True}, "mark")
    c.close()

    # A web page's POST carrying a command: the connection closes and nothing runs.
    posts = [
        'POST / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Type: text/plain\r\nContent-Length: 23\r\n\r\n'
        '{"cmd":"mark","id":5}\n' % port,
        'Origin: http://example.com\r\n{"cmd":"mark"}\n',
    ]
    for post in posts:
        h = Client(port)
        h.send(post)
        check(h.closed_without_reply(), "HTTP request closed without a reply")
        h.close()
    c = Client(port)
    r = c.ask('{"cmd":"marks","id":2}')
    check(r == {"id": 2, "ok": True, "count": 1}, "the posted command did not run, the next client served: %r" % r)

    # Stop with a client that never reads: the drain gives up and the probe exits.
    c.send('{"cmd":"flood","bytes":16000000}\n{"cmd":"quit"}\n')
    try:
        out, _ = proc.communicate(timeout=20)
    except subprocess.TimeoutExpired:
        proc.kill()
        check(False, "stop with a non-reading client returns")
        return
    c.close()
    text = out.decode()
    check(proc.returncode == 0, "probe exit status %r" % proc.returncode)
    check(text.startswith("[probe] stopped in "), "stop line: %r" % text)
    if text.startswith("[probe] stopped in "):
        ms = int(text.split()[3])
        check(1800 <= ms <= 5000, "stop drained about two seconds: %d ms" % ms)


def full_table_run():
    proc, port = start("--fill")
    c = Client(port)
    r = c.ask('{"cmd":"extra","id":4}')
    check(r == {"id": 4, "ok": False, "err": "unknown command (try help)"}, "the 129th command is not served: %r" % r)
    r = c.ask('{"cmd":"f119","id":5}')
    check(r == {"id": 5, "ok": True, "filler": True}, "the 128th command is served: %r" % r)
    r = c.ask("help")
    check(r is not None and r["ok"] is False, "help did not fit either: %r" % r)
    c.ask("quit")
    c.close()
    _, err = proc.communicate(timeout=20)
    err = err.decode()
    check("[cyc tcp] command table full: extra is not served\n" in err, "table-full message: %r" % err)
    check("[cyc tcp] command table full: help is not served\n" in err, "table-full message for help: %r" % err)
    check(err.count("command table full") == 2, "one message per refused command")


protocol_run()
full_table_run()
if failures:
    print("%d check(s) failed" % len(failures))
    sys.exit(1)
print("control protocol: all checks passed")
