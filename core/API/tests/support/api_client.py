"""A Python client of the object server for tests and tools: requests over a
DEALER socket with the RPC layer's framing, notifications from a SUB socket.

    sys.path.insert(0, PYTHON_DIR)   # the build's python/ folder
    from api_client import ApiClient
    client = ApiClient(port)
    answer = client.call("ClientService", "IdentifyServer", Client.ClientIdentifyServerRequest(),
                         Client.ClientIdentifyServerResponse)
"""

import itertools
import struct
import time

import zmq

from API.proto import rpcz_pb2
from API.Message import ServerMessages_pb2

Header = rpcz_pb2.rpc_request_header
ResponseHeader = rpcz_pb2.rpc_response_header


class RpcError(Exception):
    def __init__(self, header):
        Exception.__init__(self, "status %d, application error %d: %s" %
                           (header.status, header.application_error, header.error))
        self.header = header


class ApiClient:
    def __init__(self, port, host="127.0.0.1", subscribe=True):
        self.context = zmq.Context()
        self.requests = self.context.socket(zmq.DEALER)
        self.requests.setsockopt(zmq.LINGER, 0)
        self.requests.connect("tcp://%s:%d" % (host, port))
        self.notifications = None
        if subscribe:
            self.notifications = self.context.socket(zmq.SUB)
            self.notifications.setsockopt(zmq.LINGER, 0)
            self.notifications.setsockopt(zmq.SUBSCRIBE, b"")
            self.notifications.connect("tcp://%s:%d" % (host, port + 1))
        self.ids = itertools.count(1)

    def close(self):
        self.requests.close()
        if self.notifications is not None:
            self.notifications.close()
        self.context.term()

    def call_raw(self, service, method, payload, timeout_ms=5000):
        """The response header and payload bytes; None on a time-out."""
        event_id = struct.pack("<Q", next(self.ids))
        self.requests.send_multipart([b"", event_id, Header(service=service, method=method).SerializeToString(),
                                      payload])
        deadline = time.monotonic() + timeout_ms / 1000.0
        while True:
            left = int((deadline - time.monotonic()) * 1000)
            if left <= 0 or self.requests.poll(left) == 0:
                return None
            frames = self.requests.recv_multipart()
            if len(frames) == 4 and frames[1] == event_id:
                return ResponseHeader.FromString(frames[2]), frames[3]

    def call(self, service, method, request, response_type, timeout_ms=5000):
        """The parsed response; raises RpcError for an error reply and
        TimeoutError when none came."""
        answer = self.call_raw(service, method, request.SerializeToString(), timeout_ms)
        if answer is None:
            raise TimeoutError("%s.%s: no reply" % (service, method))
        header, payload = answer
        if header.status != ResponseHeader.OK:
            raise RpcError(header)
        return response_type.FromString(payload)

    def wait_for_subscription(self, timeout_s=10):
        """Waits for the first message (a ping at the latest), so that later
        notifications are not lost to the subscription's start."""
        return self.next_notification(int(timeout_s * 1000)) is not None

    def next_notification(self, timeout_ms=3000):
        if self.notifications.poll(timeout_ms) == 0:
            return None
        return ServerMessages_pb2.ServerPublishMessage.FromString(self.notifications.recv())

    def notifications_until(self, predicate, timeout_ms=5000):
        """Every notification up to and including the first that matches."""
        seen = []
        deadline = time.monotonic() + timeout_ms / 1000.0
        while True:
            left = int((deadline - time.monotonic()) * 1000)
            if left <= 0:
                return seen, None
            message = self.next_notification(left)
            if message is None:
                return seen, None
            seen.append(message)
            if predicate(message):
                return seen, message

    def drain_notifications(self, quiet_ms=200):
        """Discards what arrived until quiet_ms pass without a message."""
        while self.next_notification(quiet_ms) is not None:
            pass
