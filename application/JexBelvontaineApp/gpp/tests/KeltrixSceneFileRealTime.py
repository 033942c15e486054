"""The real keltrix with the DSP stand-in saving the scenes to a USB stick as
a remote client drives it: a scene stored into an empty slot, "Panel Mode" 18
over RPC, a stick folder listed as mounted in the platform root's mount table,
then "Trigger Save Process": the scene file appears and "Process Finished" is
published.
Usage: KeltrixSceneFileRealTime.py KELTRIX DSP_PROGRAM PYTHON_DIR"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, sys.argv[3])
sys.path.insert(0, os.path.join(HERE, "../../../../core/API/tests/support"))

from api_client import ApiClient  # noqa: E402
from run_support import (check, eventually, free_port_pair, keltrix_environment, make_platform_root,  # noqa: E402
                         outcome, wait_for)
from API.Message import ClientMessages_pb2 as Client  # noqa: E402
from API.Message import ObjectMessages_pb2 as Objects  # noqa: E402
from API.Message import ObjectPath_pb2 as ObjectPath  # noqa: E402
from Parameter import Value_pb2 as ValueMessages  # noqa: E402
from API.Message import QueryResult_pb2 as Result  # noqa: E402

BASE = "|M27350|Scene Control|Save/Load .SCE File"


def main(keltrix, dsp):
    folder = tempfile.mkdtemp(prefix="quorvane-keltrix-scenes-")
    root = os.path.join(folder, "platform-root")
    make_platform_root(root)
    stick = os.path.join(folder, "FileSystem", "External", "STICK")
    os.makedirs(stick)
    os.makedirs(os.path.join(root, "proc", "self"))
    with open(os.path.join(root, "proc", "self", "mountinfo"), "w") as table:
        table.write("36 25 8:1 / %s rw,relatime shared:1 - vfat /dev/sda1 rw\n" % stick)
    device = os.stat(stick).st_dev
    flag = os.path.join(root, "sys", "dev", "block", "%d:%d" % (os.major(device), os.minor(device)))
    os.makedirs(flag)
    with open(os.path.join(flag, "ro"), "w") as f:
        f.write("0\n")

    environment = keltrix_environment(root)
    out_path = os.path.join(folder, "keltrix.stdout")
    port = free_port_pair()
    with open(out_path, "w") as out:
        program = subprocess.Popen([os.path.abspath(keltrix), os.path.abspath(dsp), "omni", str(port)], cwd=folder,
                                   env=environment, stdout=out, stderr=subprocess.STDOUT)
    client = None
    try:
        check(wait_for(out_path, "Initialized CPU Info."), "keltrix started")
        client = ApiClient(port)
        check(client.wait_for_subscription(), "the subscriber hears the server")

        def call(method, request, response):
            return client.call("ObjectService", method, request, response)

        def value(text):
            answer = call("GetValue", Objects.GetValueRequest(object_path=ObjectPath.ObjectPath(path=text)),
                          Objects.GetValueResponse)
            return answer.value if answer.result == Result.RESULT_OK else None

        def set_value(text, **value_fields):
            return call("SetValue", Objects.SetValueRequest(object_path=ObjectPath.ObjectPath(path=text),
                                                            value=ValueMessages.Value(**value_fields),
                                                            change_type=Objects.OBJECT_CHANGED_INTERNALLY),
                        Objects.SetValueResponse).result

        check(eventually(lambda: value("|M27350|Scene Control|Scene") is not None, 60),
              "the scene section is served")
        # A2 is empty: choosing it stores the current performance there.
        check(set_value("|M27350|Scene Control|Scene", int_value=1) == Result.RESULT_OK, "scene A2 chosen")
        items = ["|M27350|Scene Control|Scenes|Items|%d" % i for i in range(2)]
        check(eventually(lambda: any((value(i) or ValueMessages.Value()).int_64_value > 0 for i in items), 60),
              "the current performance is stored as a scene")

        finished = call("GetDigest", Objects.GetDigestRequest(
            object_path=ObjectPath.ObjectPath(path=BASE + "|Process Finished")), Objects.GetDigestResponse)
        check(finished.result == Result.RESULT_OK, "the scene files are served: %s" % finished)
        check(set_value("|M27350|Panel Mode", int_value=18) == Result.RESULT_OK, "the save mode is entered")
        check(eventually(lambda: (value(BASE + "|USB Parameter Updated") or ValueMessages.Value()).int_value == 1,
                         60), "the stick is examined")
        check(value(BASE + "|USB Connected").int_value == 1 and value(BASE + "|Unavailable").int_value == 0 and
              value(BASE + "|Read Only").int_value == 0, "a mounted, writable stick")
        check(value(BASE + "|File Name").string_value == "00", "the default name")
        client.drain_notifications()
        check(set_value(BASE + "|Trigger Save Process", int_value=1) == Result.RESULT_OK, "the save is started")
        _, published = client.notifications_until(
            lambda m: m.WhichOneof("server_message_type") == "object_value_changed" and
            m.object_id == finished.object_id and m.object_value_changed.value.int_value == 1, timeout_ms=60000)
        check(published is not None, "\"Process Finished\" is published")
        scene_file = os.path.join(stick, "JEX", "BELVONTAINE", "BELVONTAINE_00.SCE")
        check(os.path.isfile(scene_file) and os.path.getsize(scene_file) > 0, "the scene file is written")
        check(value(BASE + "|Process Error").int_value == 0, "no error")

        client.drain_notifications()
        client.call("ClientService", "Quit", Client.ServerQuitRequest(), Client.ServerQuitResponse)
        check(program.wait(60) == 0, "keltrix ends with 0 after Quit")
    finally:
        if client is not None:
            client.close()
        if program.poll() is None:
            program.kill()
            program.wait()
    return outcome(folder, out_path)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
