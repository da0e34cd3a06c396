#!/usr/bin/env python3
"""A stand-in terminal for the package smoke tests: port 8090 of one loopback
address, one request, recorded whole, one answer. A connection closed without
a byte (a reachability check) is not the request.

    stand-in-terminal.py ADDRESS RECORD_FILE ANSWER_JSON

Prints "listening" once it accepts connections; gives up after two minutes.
"""
import socket
import sys

if len(sys.argv) != 4 or sys.argv[1] in ("-h", "--help"):
    sys.exit(__doc__)
address, record, answer = sys.argv[1], sys.argv[2], sys.argv[3].encode()
if not address.startswith("127."):
    sys.exit("stand-in terminal: loopback addresses only, not " + address)
server = socket.create_server((address, 8090))
server.settimeout(120)
print("listening", flush=True)
while True:
    connection, _ = server.accept()
    connection.settimeout(10)
    request = connection.recv(65536)
    if request:
        break
    connection.close()
while b"\r\n\r\n" not in request:
    request += connection.recv(65536)
header, _, rest = request.partition(b"\r\n\r\n")
length = 0
for line in header.split(b"\r\n")[1:]:
    name, _, value = line.partition(b":")
    if name.strip().lower() == b"content-length":
        length = int(value)
while len(rest) < length:
    rest += connection.recv(65536)
open(record, "wb").write(request[: len(header) + 4] + rest)
connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n"
                   b"Connection: close\r\n\r\n%s" % (len(answer), answer))
connection.close()
