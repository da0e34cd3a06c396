#!/usr/bin/env python3
"""Stand-in terminals of a whole site for pictures and trials by hand: port
8090 of many loopback addresses at once, each answering every request as its
line of the plan says, until the process is ended (or after an hour).

    stand-in-site.py PLAN_FILE

The plan has one terminal a line, "ADDRESS,BEHAVIOUR" (blank lines and lines
starting with # are skipped):

    ok                  answers {"success":true}
    password:SECRET     as ok when the request's pass (oldPass) is SECRET,
                        otherwise {"success":false,"msg":"密码错误"}
    unconfirmed         answers {"code":0,"msg":"操作成功"}: no "success" member
    off                 a switched-off terminal: connecting to it times out

Addresses must be loopback (127.x.y.z). Prints "listening" once every
terminal is ready; a connection closed without a byte (a reachability check)
gets no answer.
"""
import asyncio
import socket
import sys
import urllib.parse

ANSWERS = {
    "ok": b'{"success":true}',
    "refused": '{"success":false,"msg":"密码错误"}'.encode(),
    "unconfirmed": '{"code":0,"msg":"操作成功"}'.encode(),
}
LIFETIME_SECONDS = 3600


def read_plan(path):
    plan = []
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        address, _, behaviour = line.partition(",")
        address, behaviour = address.strip(), behaviour.strip()
        if not address.startswith("127."):
            sys.exit(f"stand-in site: line {number}: loopback addresses only, not {address}")
        if behaviour not in ("ok", "unconfirmed", "off") and not behaviour.startswith("password:"):
            sys.exit(f"stand-in site: line {number}: unknown behaviour {behaviour!r}")
        plan.append((address, behaviour))
    return plan


def sent_password(body):
    fields = urllib.parse.parse_qs(body.decode("utf-8", "replace"), keep_blank_values=True)
    for name in ("pass", "oldPass"):
        if name in fields:
            return fields[name][0]
    return None


def answer_for(behaviour, body):
    if behaviour.startswith("password:"):
        right = sent_password(body) == behaviour[len("password:"):]
        return ANSWERS["ok" if right else "refused"]
    return ANSWERS[behaviour]


async def serve(reader, writer, behaviour):
    try:
        while True:
            header = await reader.readuntil(b"\r\n\r\n")
            length = 0
            for line in header.split(b"\r\n")[1:]:
                name, _, value = line.partition(b":")
                if name.strip().lower() == b"content-length":
                    length = int(value)
            body = await reader.readexactly(length)
            answer = answer_for(behaviour, body)
            writer.write(b"HTTP/1.1 200 OK\r\nContent-Type: application/json;charset=UTF-8\r\n"
                         b"Content-Length: %d\r\nConnection: close\r\n\r\n%s" % (len(answer), answer))
            await writer.drain()
            break
    except (asyncio.IncompleteReadError, ConnectionError):
        pass  # a reachability check, or a client that gave up
    finally:
        writer.close()


def switched_off(address):
    """A listener whose accept queue is full, so that a connect times out."""
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((address, 8090))
    listener.listen(0)
    fillers = []
    while True:
        filler = socket.socket()
        filler.settimeout(0.3)
        try:
            filler.connect((address, 8090))
        except (socket.timeout, OSError):
            filler.close()
            break
        fillers.append(filler)
    return [listener] + fillers


async def main(plan_path):
    servers, held = [], []
    for address, behaviour in read_plan(plan_path):
        if behaviour == "off":
            held += switched_off(address)
            continue
        servers.append(await asyncio.start_server(lambda r, w, b=behaviour: serve(r, w, b), address, 8090,
                                                  reuse_address=True))
    print("listening", flush=True)
    await asyncio.sleep(LIFETIME_SECONDS)


if __name__ == "__main__":
    if len(sys.argv) != 2 or sys.argv[1] in ("-h", "--help"):
        sys.exit(__doc__)
    asyncio.run(main(sys.argv[1]))
