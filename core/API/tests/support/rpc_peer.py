"""Python peer of the RPC tests: pyzmq and the generated _pb2 modules.

  rpc_peer.py PYTHON_DIR dealer PORT   checks a server bound on 127.0.0.1:PORT
                                       that serves the test service
  rpc_peer.py PYTHON_DIR router        binds a ROUTER on 127.0.0.1, prints
                                       "PORT <n>" and answers by method name
"""

import struct
import sys
import time

sys.path.insert(0, sys.argv[1])

import zmq  # noqa: E402

from API.proto import rpcz_pb2  # noqa: E402
from API.tests.support import RpcTest_pb2  # noqa: E402

Header = rpcz_pb2.rpc_request_header
Response = rpcz_pb2.rpc_response_header

failures = []


def check(condition, text):
    if not condition:
        failures.append(text)
        print("FAIL: " + text, flush=True)


def header(service="TestService", method="Echo"):
    return Header(service=service, method=method).SerializeToString()


def echo(text):
    return RpcTest_pb2.EchoRequest(text=text).SerializeToString()


def receive(socket, timeout_ms=2000):
    if socket.poll(timeout_ms) == 0:
        return None
    return socket.recv_multipart()


def expect_error(socket, frames, code, text, name):
    socket.send_multipart(frames)
    reply = receive(socket)
    check(reply is not None and len(reply) == 4, name + ": four reply frames")
    if reply is None or len(reply) != 4:
        return
    check(reply[0] == b"" and reply[1] == frames[1], name + ": delimiter and id echoed")
    answer = Response.FromString(reply[2])
    check(answer.status == Response.APPLICATION_ERROR, name + ": status 4")
    check(answer.application_error == code, name + ": code %d, got %d" % (code, answer.application_error))
    check(answer.error == text, name + ": text %r, got %r" % (text, answer.error))
    check(reply[3] == b"", name + ": empty payload")


def expect_silence(socket, frames, name):
    socket.send_multipart(frames)
    check(receive(socket, 300) is None, name + ": no reply")


def run_dealer(port):
    context = zmq.Context()
    socket = context.socket(zmq.DEALER)
    socket.setsockopt(zmq.LINGER, 0)
    socket.connect("tcp://127.0.0.1:%d" % port)
    eid = struct.pack("<Q", 0x0123456789ABCDEF)

    # A well-formed request and its reply.
    socket.send_multipart([b"", eid, header(), echo("hello")])
    reply = receive(socket)
    check(reply is not None and len(reply) == 4, "echo: four frames")
    if reply is not None and len(reply) == 4:
        check(reply[0] == b"" and reply[1] == eid, "echo: delimiter and id")
        answer = Response.FromString(reply[2])
        check(answer.status == Response.OK and answer.application_error == 0 and answer.error == "",
              "echo: header without status")
        check(RpcTest_pb2.EchoResponse.FromString(reply[3]).text == "hello", "echo: payload")

    expect_error(socket, [b"", eid, header(service="NoService"), b""], -2, "", "unknown service")
    expect_error(socket, [b"", eid, header(method="NoMethod"), b""], -3, "", "unknown method")
    expect_error(socket, [b"", eid, header(), b"\xff\xff\xff"], -4, "", "bad payload")
    expect_error(socket, [b"", eid, b"\xff\xff\xff", b""], -1, "", "bad header")
    expect_error(socket, [b"", eid, header(method="Quit"), b""], -5, "Method Quit() not implemented.",
                 "not implemented")
    expect_error(socket, [b"", eid, header(method="Throw"), b""], -6, "", "handler raised")
    expect_error(socket, [b"", eid, header(service="OtherService"), echo("x")], -5,
                 "Method Echo() not implemented.", "second service of a schema")

    expect_silence(socket, [b"", eid, header()], "no payload frame")
    expect_silence(socket, [b"", eid, header(), echo("a"), echo("b")], "two payload frames")
    expect_silence(socket, [eid, header(), echo("a")], "no delimiter")
    expect_silence(socket, [b""], "delimiter only")
    expect_silence(socket, [b"", eid], "no header")
    expect_silence(socket, [b"x", eid, header(), echo("a")], "delimiter not empty")

    # An empty payload is a valid empty request; ids of any length come back.
    for length in (0, 1, 3, 8, 20):
        other = bytes(range(1, length + 1))
        socket.send_multipart([b"", other, header(), b""])
        reply = receive(socket)
        check(reply is not None and len(reply) == 4 and reply[1] == other, "id of %d bytes echoed" % length)
        if reply is not None and len(reply) == 4:
            check(Response.FromString(reply[2]).status == Response.OK, "empty request answered OK")
            check(reply[3] == b"", "empty response")

    # A frame over the size limit drops the peer; others are served on.
    big = context.socket(zmq.DEALER)
    big.setsockopt(zmq.LINGER, 0)
    big.connect("tcp://127.0.0.1:%d" % port)
    big.send_multipart([b"", eid, header(), b"\0" * (64 * 1024 * 1024 + 1)])
    check(receive(big, 500) is None, "oversized frame unanswered")
    big.close()
    socket.send_multipart([b"", eid, header(), echo("after")])
    reply = receive(socket)
    check(reply is not None and RpcTest_pb2.EchoResponse.FromString(reply[3]).text == "after",
          "served after an oversized frame")

    socket.close()
    context.term()
    return 0 if not failures else 1


def run_router():
    context = zmq.Context()
    socket = context.socket(zmq.ROUTER)
    socket.setsockopt(zmq.LINGER, 0)
    socket.bind("tcp://127.0.0.1:0")
    port = int(socket.getsockopt_string(zmq.LAST_ENDPOINT).rsplit(":", 1)[1])
    print("PORT %d" % port, flush=True)
    ok = Response().SerializeToString()
    late = []
    deadline = time.time() + 120
    while time.time() < deadline:
        now = time.time()
        for entry in [e for e in late if e[0] <= now]:
            late.remove(entry)
            socket.send_multipart(entry[1])
        if socket.poll(10) == 0:
            continue
        frames = socket.recv_multipart()
        if len(frames) != 5:
            continue
        identity, empty, eid, head, payload = frames
        method = Header.FromString(head).method
        if method == "Stop":
            socket.send_multipart([identity, b"", eid, ok, b""])
            break
        if method == "Quit":
            error = Response(status=Response.APPLICATION_ERROR, application_error=-5,
                             error="Method Quit() not implemented.").SerializeToString()
            socket.send_multipart([identity, b"", eid, error, b""])
        elif method == "Echo":
            socket.send_multipart([identity, b"", eid, ok, payload])
        elif method == "EventId":
            # The id as the broker sent it, as text.
            text = str(struct.unpack("<Q", eid)[0]) if len(eid) == 8 else "bad"
            socket.send_multipart([identity, b"", eid, ok, RpcTest_pb2.EchoResponse(text=text).SerializeToString()])
        elif method == "Late":
            late.append((now + 0.3, [identity, b"", eid, ok, payload]))
        elif method == "BadPayload":
            socket.send_multipart([identity, b"", eid, ok, b"\xff\xff\xff"])
        elif method == "NoPayload":
            socket.send_multipart([identity, b"", eid, ok])
        elif method == "BadHeader":
            socket.send_multipart([identity, b"", eid, b"\xff\xff\xff", b""])
        elif method == "Garbage":
            # Malformed replies first, then the real one: only that one counts.
            socket.send_multipart([identity, eid, ok, payload])
            socket.send_multipart([identity, b"", eid[:4], ok, payload])
            socket.send_multipart([identity, b"", struct.pack("<Q", 12345), ok, payload])
            socket.send_multipart([identity, b""])
            socket.send_multipart([identity, b"", eid])
            socket.send_multipart([identity, b"", eid, ok, payload])
        # "Silent" and anything else: no answer.
    socket.close()
    context.term()
    return 0


if __name__ == "__main__":
    if sys.argv[2] == "dealer":
        sys.exit(run_dealer(int(sys.argv[3])))
    sys.exit(run_router())
