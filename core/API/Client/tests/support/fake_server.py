"""A scripted object server for the client's tests: a ROUTER for calls and a
PUB for notifications on 127.0.0.1.

  fake_server.py PYTHON_DIR PRODUCT MAJOR MINOR ADD_RESULT ADD_CLIENT_ID

Prints "PORTS <rpc> <pub>" once bound. Pings every 200 ms until told
otherwise. Reads commands, one a line, on standard input:
  pings on|off          start or stop the pings
  quitting              publish server_quitting
  garbage               publish a frame that is no message
  oversized             publish a frame over the client's size limit
  publish <hex>         publish these bytes
  report                print "REMOVES <n> ADDS <n>"
  silent on|off         stop or resume answering calls
  reply <method> <hex>  answer every later call of that method with these bytes
  hold on|off           answer checkpoints without publishing them
  exit                  end
Each command but exit is acknowledged with "DONE" once carried out.
Prints "ADD <name>", "REMOVE <id>", "CHECKPOINT <n>", "QUIT" as calls arrive,
"QUITTING" once that is published, and "CALL <method> <hex>" for a call of
a method given a reply.
"""

import binascii
import os
import sys
import time

sys.path.insert(0, sys.argv[1])

import zmq  # noqa: E402

from API.proto import rpcz_pb2  # noqa: E402
from API.Message import ClientMessages_pb2 as ClientMessages  # noqa: E402
from API.Message import ServerMessages_pb2 as ServerMessages  # noqa: E402

Header = rpcz_pb2.rpc_request_header
Response = rpcz_pb2.rpc_response_header

product, major, minor, add_result, add_client_id = (sys.argv[2], int(sys.argv[3]), int(sys.argv[4]),
                                                     int(sys.argv[5]), int(sys.argv[6]))

context = zmq.Context()
router = context.socket(zmq.ROUTER)
router.setsockopt(zmq.LINGER, 0)
router.bind("tcp://127.0.0.1:0")
publisher = context.socket(zmq.PUB)
publisher.setsockopt(zmq.LINGER, 0)
publisher.bind("tcp://127.0.0.1:0")


def port_of(socket):
    return int(socket.getsockopt_string(zmq.LAST_ENDPOINT).rsplit(":", 1)[1])


def say(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


say("PORTS %d %d" % (port_of(router), port_of(publisher)))

ok = Response().SerializeToString()
pings = True
silent = False
hold = False
removes = 0
adds = 0
checkpoint = 100
replies = {}
next_ping = 0.0


def publish(message):
    publisher.send(message.SerializeToString())


def answer(identity, eid, response):
    router.send_multipart([identity, b"", eid, ok, response.SerializeToString()])


def serve(frames):
    global removes, adds, checkpoint
    if len(frames) != 5 or silent:
        return
    identity, _, eid, head, payload = frames
    method = Header.FromString(head).method
    if method == "IdentifyServer":
        answer(identity, eid, ClientMessages.ClientIdentifyServerResponse(
            result=0, product_name=product, version_major=major, version_minor=minor))
    elif method == "Add":
        adds += 1
        say("ADD " + ClientMessages.ClientAddRequest.FromString(payload).name)
        answer(identity, eid, ClientMessages.ClientAddResponse(result=add_result, client_id=add_client_id))
    elif method == "Remove":
        removes += 1
        say("REMOVE %d" % ClientMessages.ClientRemoveRequest.FromString(payload).client_id)
        answer(identity, eid, ClientMessages.ClientRemoveResponse(result=0))
    elif method == "Checkpoint":
        checkpoint += 1
        say("CHECKPOINT %d" % checkpoint)
        answer(identity, eid, ClientMessages.CheckpointResponse(result=0, checkpoint_id=checkpoint))
        if not hold:
            publish(ServerMessages.ServerPublishMessage(object_id=1, checkpoint=ServerMessages.NotifyCheckpoint(
                checkpoint_id=checkpoint)))
    elif method in replies:
        say("CALL %s %s" % (method, binascii.hexlify(payload).decode()))
        router.send_multipart([identity, b"", eid, ok, replies[method]])
    elif method == "Quit":
        say("QUIT")
        answer(identity, eid, ClientMessages.ServerQuitResponse(result=0))
    else:
        router.send_multipart([identity, b"", eid, Response(status=Response.APPLICATION_ERROR,
                                                            application_error=-3).SerializeToString(), b""])


def command(line):
    global pings, silent, hold
    words = line.split()
    if not words:
        return True
    if words[0] == "pings":
        pings = words[1] == "on"
    elif words[0] == "hold":
        hold = words[1] == "on"
    elif words[0] == "silent":
        silent = words[1] == "on"
    elif words[0] == "quitting":
        publish(ServerMessages.ServerPublishMessage(object_id=1, server_quitting=ServerMessages.ServerQuitting()))
        say("QUITTING")
    elif words[0] == "garbage":
        publisher.send(b"\xff\xff\xff\xff")
    elif words[0] == "oversized":
        publisher.send(b"\x08\x01" + b"\0" * (17 * 1024 * 1024))
    elif words[0] == "publish":
        publisher.send(binascii.unhexlify(words[1]) if len(words) > 1 else b"")
    elif words[0] == "reply":
        replies[words[1]] = binascii.unhexlify(words[2]) if len(words) > 2 else b""
    elif words[0] == "report":
        say("REMOVES %d ADDS %d" % (removes, adds))
    elif words[0] == "exit":
        return False
    return True


poller = zmq.Poller()
poller.register(router, zmq.POLLIN)
poller.register(sys.stdin.fileno(), zmq.POLLIN)
end = time.time() + 600
running = True
pending = b""
while running and time.time() < end:
    now = time.time()
    if pings and now >= next_ping:
        publish(ServerMessages.ServerPublishMessage(object_id=1, server_ping=ServerMessages.ServerPing()))
        next_ping = now + 0.2
    for item, _ in poller.poll(50):
        if item is router:
            serve(router.recv_multipart())
        else:
            chunk = os.read(sys.stdin.fileno(), 65536)
            if not chunk:
                running = False
            pending += chunk
            while running and b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                running = command(line.decode())
                if running:
                    say("DONE")
