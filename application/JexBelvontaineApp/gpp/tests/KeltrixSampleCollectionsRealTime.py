"""Sample collections of the real keltrix with the DSP stand-in, across
restarts: the reference upload transcript over the sample-upload service
(its SAVE answers "221"), every file of the collection in the sound
library's "Collections" folder and none in the data root's; after a restart
the bank manager has the bank loaded (its start-cache size is reported) and
the library lists it. A collection an earlier version left in the data
root's own folder is moved once at start and found the same way. Then the
factory data of scripts/make-factory-data: both combo organs register (they
do not without it), both banks are loaded and listed, and
a bank whose data file is cut short is skipped with a message on standard
error while start-up goes on; platform/DspProgram/image_view.py reads the image.
Usage: KeltrixSampleCollectionsRealTime.py KELTRIX DSP_PROGRAM PYTHON_DIR UPLOAD_CLIENT MAKE_FACTORY_DATA"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, sys.argv[3])
sys.path.insert(0, os.path.join(HERE, "support"))
sys.path.insert(0, os.path.join(HERE, "../../../../core/API/tests/support"))

from keltrix_run import KeltrixRun  # noqa: E402
from run_support import check, eventually, outcome  # noqa: E402
from API.Message import SoundLibraryMessages_pb2 as Library  # noqa: E402
from API.Message import QueryResult_pb2 as Result  # noqa: E402

UPLOADED = "54617675-0000-0000-0001-0500ffffffff"
UPLOAD_PORT = 9876


def collections(run):
    """The library's collections by UUID text: (name, storage bytes, RAM bytes)."""
    answer = run.call("GetAllCollectionInfo", Library.GetAllCollectionInfoRequest(),
                      Library.GetAllCollectionInfoResponse, service="SoundLibraryService")
    if answer.result != Result.RESULT_OK:
        return {}
    import uuid
    return {str(uuid.UUID(bytes=bytes(c.uuid))): (c.name, c.storage_size_bytes, c.ram_size_bytes)
            for c in answer.collection_info}


def voice_models(run):
    """The voice models a program patch's "Type" offers: the registered ones."""
    from API.Message import ObjectMessages_pb2 as Objects
    from API.Message import ParameterDescriptorMessages_pb2 as Descriptors
    _, patch = run.new_patch()
    kind = run.child(patch, "Type")
    descriptor = run.call("GetParameterDescriptor", Objects.GetParameterDescriptorRequest(
        object_path=run._where(kind)), Objects.GetParameterDescriptorResponse).value_descriptor_id
    digest = run.call("GetDigest", Descriptors.GetParameterDescriptorDigestRequest(value_descriptor_id=descriptor),
                      Descriptors.GetParameterDescriptorDigestResponse, service="ParameterDescriptorService")
    return list(digest.string_list_value)


COMBO_ORGANS = ("Jex Belvontaine Organ", "ZR-1 Combo Organ")


def upload(client_script):
    """The transcript's replies, once the service answers."""
    replies = ""
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        done = subprocess.run([sys.executable, client_script, str(UPLOAD_PORT)], capture_output=True, text=True,
                              timeout=120)
        replies = done.stdout
        if done.returncode == 0:
            return replies
        time.sleep(0.2)
    return replies


def start(keltrix, dsp, folder, name):
    run = KeltrixRun(keltrix, dsp, folder, name=name, environment={"QUORVANE_SAMPLE_UPLOAD": "1"})
    check(run.connect(), "%s: keltrix started" % name)
    return run


def main(keltrix, dsp, client_script, make_factory_data):
    folder = tempfile.mkdtemp(prefix="quorvane-keltrix-collections-")
    outputs = []
    run = None
    try:
        run = start(keltrix, dsp, folder, "upload")
        outputs.append(run.out_path)
        models = voice_models(run)
        check("TW-3 Tonewheel Organ" in models and not any(m in models for m in COMBO_ORGANS),
              "without their data the combo organs do not register: %s" % models)
        replies = upload(client_script)
        for reply in ("221 All images saved", "225 Quit complete", "220 Session complete", "closed"):
            check(reply in replies, "the transcript gets %r: %s" % (reply, replies))
        library_folder = os.path.join(run.data_root, "Internal", "Collections", "Sample", "00-0005")
        for name in (UPLOADED, "54617675-0000-0000-0004-050000000000", "54617675-0000-0000-0004-0500feffffff"):
            check(os.path.isfile(os.path.join(library_folder, name)), "%s lies in the library's folder" % name)
        check(not os.path.exists(os.path.join(run.data_root, "Collections")), "nothing in the data root's own")
        check(run.quit() == 0, "the first run ends with 0")

        run = start(keltrix, dsp, folder, "restart")
        outputs.append(run.out_path)
        found = collections(run).get(UPLOADED)
        check(found is not None and found[0] == "Test Bank" and found[1] > 0,
              "after a restart the library lists the uploaded bank: %s" % (found,))
        check(found is not None and found[2] == 1000, "and the bank manager has it loaded: %s" % (found,))
        check(run.quit() == 0, "the restarted run ends with 0")

        # Where an earlier version kept it: the data root's own "Collections".
        old = os.path.join(run.data_root, "Collections", "Sample")
        os.makedirs(old)
        shutil.move(library_folder, os.path.join(old, "00-0005"))
        run = start(keltrix, dsp, folder, "moved")
        outputs.append(run.out_path)
        found = collections(run).get(UPLOADED)
        check(found is not None and found[0] == "Test Bank" and found[2] == 1000,
              "a bank in the old folder is moved, loaded and listed: %s" % (found,))
        check(os.path.isfile(os.path.join(library_folder, UPLOADED)) and
              not os.path.exists(os.path.join(run.data_root, "Collections")), "moved once, into the library's folder")
        check("Sample collections: moved 1" in run.output(), "the move is told on standard error")
        check(run.quit() == 0, "the third run ends with 0")

        # The factory data, and one bank of it spoilt.
        began = time.monotonic()
        made = subprocess.run([sys.executable, make_factory_data, run.data_root], capture_output=True, text=True,
                              timeout=300)
        print("factory data made in %.1f s" % (time.monotonic() - began))
        check(made.returncode == 0, "make-factory-data: %s%s" % (made.stdout, made.stderr))
        synth = os.path.join(run.data_root, "Internal", "Collections", "Sample", "00-0002")
        data = os.path.join(synth, "54617675-0000-0000-0004-020000000000")
        with open(data, "r+b") as f:
            f.truncate(1000)
        began = time.monotonic()
        run = start(keltrix, dsp, folder, "factory")
        outputs.append(run.out_path)
        print("start-up to the first answer with the factory data: %.2f s" % (time.monotonic() - began))
        models = voice_models(run)
        check(all(m in models for m in COMBO_ORGANS), "with the factory data both combo organs register: %s" % models)
        listed = collections(run)
        piano = listed.get("54617675-0000-0000-0001-0100ffffffff")
        check(piano is not None and piano[1] > 0 and piano[2] > 0, "the factory piano bank is loaded: %s" % (piano,))
        check("54617675-0000-0000-0001-0200ffffffff" in listed, "the spoilt bank is still listed")
        check(listed.get("54617675-0000-0000-0001-0200ffffffff", (0, 0, 1))[2] == 0, "but not loaded")
        message = "Sample bank %s/54617675-0000-0000-0001-0200ffffffff: its data file %s holds" % (synth, data)
        check(eventually(lambda: message in run.output(), 10), "the spoilt bank is named on standard error")
        check(listed.get(UPLOADED) is not None, "the uploaded bank stays")
        # The window into the image a user reads from a second shell.
        viewer = os.path.join(HERE, "../../../../platform/DspProgram/image_view.py")
        view = subprocess.run([sys.executable, viewer, run.root], capture_output=True, text=True, timeout=60)
        print(view.stdout)
        check(view.returncode == 0 and "main output:" in view.stdout and "DSP counters: ticks" in view.stdout and
              "DSP status: tick" in view.stdout, "image_view.py reads the image: %s%s" % (view.stdout, view.stderr))
        check(run.quit() == 0, "the factory run ends with 0")
        # The multisample sets and the piano type came in through the library's import.
        imports = os.path.join(run.data_root, "Internal", "AutoImport")
        check(not os.path.exists(imports) or not any(files for _, _, files in os.walk(imports)),
              "every imported sound left the import folder")
        import sqlite3
        database = sqlite3.connect(os.path.join(run.data_root, "Internal", "Database", "quorvane.db"))
        try:
            rows = sorted(database.execute("SELECT DataType, Name FROM SoundDatabase WHERE DataType IN (3, 7)"))
            members = dict(database.execute("SELECT Collection, COUNT(*) FROM SoundDatabase WHERE DataType = 2 "
                                            "GROUP BY Collection"))
        finally:
            database.close()
        check(members == {"Factory Piano": 6, "Factory Synth": 5, "Test Bank": 1},
              "the banks' multisamples are records of their collections: %s" % members)
        check(rows == [(3, "Bell"), (3, "Choir Pad"), (3, "Saw Wave"), (3, "Square Wave"), (3, "Strings"),
                       (7, "Factory Grand")], "the factory multisample sets and piano type are sounds: %s" % rows)

        # From then on the collections show their names.
        run = start(keltrix, dsp, folder, "named")
        outputs.append(run.out_path)
        listed = collections(run)
        names = sorted(listed.get(uuid, ("",))[0] for uuid in ("54617675-0000-0000-0001-0100ffffffff",
                                                              "54617675-0000-0000-0001-0200ffffffff"))
        check(names == ["Factory Piano", "Factory Synth"], "the factory collections are named: %s" % listed)
        check(run.quit() == 0, "the last run ends with 0")
    finally:
        if run is not None:
            run.stop()
    return outcome(folder, *outputs)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[4], sys.argv[5]))
