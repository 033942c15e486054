"""The sound-library service of the real keltrix, driven as a remote client
would: views against the database file, range lists, imports with their
notifications, record reads, collections, exports and the bad requests.
Usage: KeltrixSoundLibraryServiceRealTime.py KELTRIX DSP_PROGRAM PYTHON_DIR PROTOC SCHEMA_ROOT"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, sys.argv[3])
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "../../../../core/API/tests/support"))

from api_client import ApiClient  # noqa: E402
from API.Message import ClientMessages_pb2 as Client  # noqa: E402
from API.Message import ObjectMessages_pb2 as Objects  # noqa: E402
from API.Message import ObjectPath_pb2 as ObjectPath  # noqa: E402
from API.Message import QueryResult_pb2 as Result  # noqa: E402
from API.Message import SoundLibraryMessages_pb2 as Library  # noqa: E402
from Database import SoundDatabase_pb2 as Database  # noqa: E402
from KeltrixServerRealTime import Run, check, failures, free_port_pair, outcome  # noqa: E402

LIBRARY = "SoundLibraryService"
PROGRAM_FILE = ""


def call(client, method, request):
    return client.call(LIBRARY, method, request, getattr(Library, method + "Response"))


def sqlite_count(database, where):
    output = subprocess.run(["sqlite3", database, "SELECT COUNT(*) FROM SoundDatabase WHERE " + where],
                            capture_output=True, text=True)
    return int(output.stdout.strip()) if output.returncode == 0 else -1


def literal(text):
    return "'" + text.replace("'", "''") + "'"


def contains(keyword):
    """The keyword search's condition on the name: the keyword's own '%',
    '_' and backslashes match as written."""
    escaped = keyword.replace("\\", "\\\\").replace("%", "\\%").replace("_", "\\_")
    return "Name LIKE " + literal("%" + escaped + "%") + " ESCAPE '\\'"


def count_files(folder):
    return sum(len(files) for _, _, files in os.walk(folder))


def kind(message):
    return message.WhichOneof("server_message_type")


def published_until_checkpoint(client):
    """What the server published before a checkpoint it was asked for."""
    mark = client.call("ClientService", "Checkpoint", Client.CheckpointRequest(), Client.CheckpointResponse)
    seen, last = client.notifications_until(lambda m: kind(m) == "checkpoint" and
                                            m.checkpoint.checkpoint_id == mark.checkpoint_id, timeout_ms=10000)
    check(last is not None, "the checkpoint arrives")
    return seen[:-1]


def import_program(client, name):
    answer = call(client, "ImportFile", Library.ImportFileRequest(path=PROGRAM_FILE, make_unique=True))
    check(answer.result == Result.RESULT_OK and answer.num_records_imported == 1,
          "a program is imported: %s" % answer)
    rows = [m for m in published_until_checkpoint(client) if kind(m) == "sound_library_sound_added"]
    check(len(rows) == 1 and len(rows[0].sound_library_sound_added.id_range) == 2,
          "one sound added, as one range: %s" % rows)
    row = rows[0].sound_library_sound_added.id_range[0] if rows else 0
    example = Library.UpdateMetadataRequest(id_range=[row, row + 1], column_to_update=[Database.COLUMN_NAME])
    example.example_record.info.name = name
    call(client, "UpdateMetadata", example)
    return row, answer


def view_checks(client, database, program_id):
    whole = call(client, "CreateView", Library.CreateViewRequest(read_column=[Database.COLUMN_ID,
                                                                              Database.COLUMN_NAME]))
    # An object that is not a sound list binds nothing: the whole table.
    other = call(client, "CreateView", Library.CreateViewRequest(sound_list_object_id=program_id))
    check(whole.result == Result.RESULT_OK and other.result == Result.RESULT_OK and
          whole.view_id > 1 and other.view_id > 1 and whole.view_id != other.view_id,
          "two views, two identifiers: %s %s" % (whole, other))
    client.drain_notifications()

    first, answer = import_program(client, "Grand Piano")
    check(len(answer.imported_record) == 1 and len(answer.imported_record[0].uuid) == 16,
          "the imported record is reported: %s" % answer)
    rows = [first]
    for name in ("Bob's Piano", "100% Organ", "Strings 'A'", "Piano_2"):
        rows.append(import_program(client, name)[0])
    check(len(set(rows)) == 5, "five rows: %s" % rows)

    # The same conditions as SQL over the file.
    cases = [
        ("", [], "1"),
        ("Piano", [], contains("Piano")),
        ("'", [], contains("'")),
        ("%", [], contains("%")),
        ("0% O", [], contains("0% O")),
        ("_", [], contains("_")),
        ("Piano", [Database.DATA_TYPE_PROGRAM], contains("Piano") + " AND DataType = 4"),
        ("Piano", [Database.DATA_TYPE_SAMPLE], contains("Piano") + " AND DataType = 1"),
    ]
    for keyword, types, where in cases:
        request = Library.SetSearchConditionRequest(view_id=whole.view_id)
        request.search_condition.keyword = keyword
        request.search_condition.column_to_search = Database.COLUMN_NAME
        request.search_condition.data_type.extend(types)
        check(call(client, "SetSearchCondition", request).result == Result.RESULT_OK, "searched %r" % keyword)
        count = call(client, "CountResults", Library.CountResultsRequest(view_id=whole.view_id))
        expected = sqlite_count(database, where)
        records = call(client, "ReadRecords", Library.ReadRecordsRequest(view_id=whole.view_id, offset=0,
                                                                          limit=1000))
        check(count.result == Result.RESULT_OK and count.count == expected and len(records.record) == expected,
              "%r %s: %d counted, %d read, %d in the file" % (keyword, types, count.count, len(records.record),
                                                               expected))
    check(sqlite_count(database, "Name LIKE " + literal("%'%")) == 2, "two names hold a quote")

    # Sorted by row id, positions 0 to 4 are the rows in order.
    call(client, "SetSearchCondition", Library.SetSearchConditionRequest(view_id=whole.view_id))
    search = Library.SetSearchConditionRequest(view_id=whole.view_id)
    search.search_condition.column_to_search = Database.COLUMN_NAME
    call(client, "SetSearchCondition", search)
    total = call(client, "CountResults", Library.CountResultsRequest(view_id=whole.view_id)).count
    for offset, limit in ((-1, 5), (0, -1), (total, 5), (1 << 40, 5), (-(1 << 40), 5)):
        page = call(client, "ReadRecords", Library.ReadRecordsRequest(view_id=whole.view_id, offset=offset,
                                                                       limit=limit))
        check(page.result == Result.RESULT_OK and len(page.record) == 0,
              "offset %d limit %d reads nothing" % (offset, limit))
    page = call(client, "ReadRecords", Library.ReadRecordsRequest(view_id=whole.view_id, offset=1, limit=2))
    vector = call(client, "GetRowIDVectorOfIndex",
                  Library.GetRowIDVectorOfIndexRequest(view_id=whole.view_id, index=[0, 3]))
    check(len(page.record) == 2 and list(vector.row_id)[1:] == [r.id for r in page.record],
          "positions 0 to 2 name the rows the page read: %s %s" % (vector, page))
    positions = {}
    for p in range(total):
        answer = call(client, "GetRowIDVectorOfIndex",
                      Library.GetRowIDVectorOfIndexRequest(view_id=whole.view_id, index=[p, p + 1]))
        positions[p] = answer.row_id[0]
    reversed_pair = call(client, "GetRowIDOfIndex", Library.GetRowIDOfIndexRequest(view_id=whole.view_id,
                                                                                  index=[5, 3]))
    check(reversed_pair.result == Result.RESULT_OK and len(reversed_pair.row_id) == 0, "5, 3 names no position")
    odd = call(client, "GetRowIDVectorOfIndex", Library.GetRowIDVectorOfIndexRequest(view_id=whole.view_id,
                                                                                    index=[1, 4, 7]))
    check(list(odd.row_id) == [positions[1], positions[2], positions[3]], "1, 4, 7 names 1 to 3: %s" % odd)
    both = call(client, "GetRowIDVectorOfIndex",
                Library.GetRowIDVectorOfIndexRequest(view_id=whole.view_id, index=[0, 1, 2, 3]))
    check(list(both.row_id) == [positions[0], positions[2]], "positions 0 and 2 in position order: %s" % both)
    as_set = call(client, "GetRowIDOfIndex", Library.GetRowIDOfIndexRequest(view_id=whole.view_id,
                                                                           index=[0, 1, 2, 3]))
    expected = []
    for row in sorted((positions[0], positions[2])):
        if expected and expected[-1] == row:
            expected[-1] = row + 1
        else:
            expected += [row, row + 1]
    check(list(as_set.row_id) == expected, "the same as a range list: %s" % as_set)
    huge = call(client, "GetIndexOfRowID", Library.GetIndexOfRowIDRequest(view_id=whole.view_id,
                                                                         row_id=[0, 1 << 62]))
    check(huge.result == Result.RESULT_OK and list(huge.index) == [0, total],
          "[0, 2^62) answers every position at once: %s" % huge)
    some = call(client, "GetIndexOfRowID", Library.GetIndexOfRowIDRequest(
        view_id=whole.view_id, row_id=[positions[1], positions[1] + 1, 1 << 50, (1 << 50) + 3]))
    check(list(some.index) == [1, 2], "rows outside the view have no position: %s" % some)
    # {3, 4, 5, 9} as (start, end) pairs.
    ids = call(client, "ReadMultipleRecords", Library.ReadMultipleRecordsRequest(row_id=[rows[0], rows[0] + 3,
                                                                                      rows[4], rows[4] + 1]))
    check(sorted(r.id for r in ids.record) == sorted(rows[0:3] + rows[4:5]), "3, 6, 9, 10 style pairs: %s" %
          [r.id for r in ids.record])

    # Deletion: the other view stays, the identifier is gone.
    check(call(client, "DeleteView", Library.DeleteViewRequest(view_id=whole.view_id)).result ==
          Result.RESULT_OK, "the first view is deleted")
    again = call(client, "DeleteView", Library.DeleteViewRequest(view_id=whole.view_id))
    check(again.result == Result.RESULT_NO_OBJECT, "a second DeleteView answers NO_OBJECT")
    for method, request in (("CountResults", Library.CountResultsRequest(view_id=whole.view_id)),
                            ("ReadRecords", Library.ReadRecordsRequest(view_id=whole.view_id, limit=5)),
                            ("SetSortCondition", Library.SetSortConditionRequest(view_id=whole.view_id)),
                            ("GetIndexOfRowID", Library.GetIndexOfRowIDRequest(view_id=424242, row_id=[0, 9])),
                            ("GetRowIDOfIndex", Library.GetRowIDOfIndexRequest(view_id=1, index=[0, 9])),
                            ("GetRowIDVectorOfIndex", Library.GetRowIDVectorOfIndexRequest(view_id=0,
                                                                                           index=[0, 9]))):
        answer = call(client, method, request)
        check(answer.result == Result.RESULT_NO_OBJECT and len(answer.ListFields()) == 1,
              "%s of an unknown view: only NO_OBJECT: %s" % (method, answer))
    remaining = call(client, "CountResults", Library.CountResultsRequest(view_id=other.view_id))
    check(remaining.result == Result.RESULT_OK and remaining.count == sqlite_count(database, "1"),
          "the other view still counts the table: %s" % remaining)
    return other.view_id, rows


def notification_checks(client, view_id):
    client.drain_notifications()
    answer = call(client, "ImportFile", Library.ImportFileRequest(path=PROGRAM_FILE, make_unique=True))
    seen = published_until_checkpoint(client)
    added = [m for m in seen if kind(m) == "sound_library_sound_added"]
    views = [m.object_id for m in seen if kind(m) == "sound_database_view_updated"]
    check(answer.result == Result.RESULT_OK and len(added) == 1 and added[0].object_id == 1,
          "sound_library_sound_added with object id 1: %s" % added)
    check(view_id in views and all(v > 1 for v in views), "the open view publishes under its id: %s" % views)


def failure_checks(client, folder, rows):
    for bad in ("Import/missing.program", "../Internal/Database/quorvane.db", "/etc/passwd", ""):
        answer = call(client, "ImportFile", Library.ImportFileRequest(path=bad))
        check(answer.result == Result.RESULT_FILE_IO_ERROR and answer.num_records_imported == 0 and
              answer.num_records_updated == 0 and len(answer.imported_record) == 0,
              "importing %r fails with nothing counted: %s" % (bad, answer))
    answer = call(client, "ImportFolder", Library.ImportFolderRequest(path="../Internal"))
    check(answer.result == Result.RESULT_FILE_IO_ERROR and answer.num_files_imported == 0,
          "a folder outside the external root is refused")

    short = call(client, "ReadRecord", Library.ReadRecordRequest(uuid=b"x" * 15))
    check(short.result == Result.RESULT_WRONG_PARAMETER and not short.HasField("record"),
          "a 15-byte uuid: WRONG_PARAMETER: %s" % short)
    none = call(client, "ReadRecord", Library.ReadRecordRequest())
    check(none.result == Result.RESULT_NOT_IMPLEMENTED and not none.HasField("record"),
          "no identifier: NOT_IMPLEMENTED")
    missing = call(client, "ReadRecord", Library.ReadRecordRequest(row_id=1 << 40))
    check(missing.result == Result.RESULT_NO_OBJECT and missing.HasField("record") and
          missing.record.ByteSize() == 0, "an unknown row: NO_OBJECT with an empty record: %s" % missing)
    found = call(client, "ReadRecord", Library.ReadRecordRequest(row_id=rows[0]))
    by_uuid = call(client, "ReadRecord", Library.ReadRecordRequest(uuid=found.record.info.uuid))
    check(found.result == Result.RESULT_OK and found.record.info.name == "Grand Piano" and
          by_uuid.result == Result.RESULT_OK and by_uuid.record.id == rows[0], "a row read by id and by uuid")

    uuid = call(client, "GetCollectionUuid", Library.GetCollectionUuidRequest(name="No Such Collection"))
    check(uuid.result == Result.RESULT_OK and uuid.uuid == bytes(16), "an unknown collection: 16 zero bytes")

    for short_uuid in (b"", b"\x01" * 15):
        answer = call(client, "SetCollectionPreload",
                      Library.SetCollectionPreloadRequest(collection_uuid=short_uuid, preload=True))
        check(answer.result == Result.RESULT_WRONG_PARAMETER, "a short collection uuid is refused")
    client.drain_notifications()
    answer = call(client, "SetCollectionPreload",
                  Library.SetCollectionPreloadRequest(collection_uuid=b"\x07" * 16, preload=True))
    preloads = [m for m in published_until_checkpoint(client)
                if kind(m) == "sound_library_collection_preload_changed"]
    check(answer.result == Result.RESULT_OK and preloads == [], "an unknown collection's preload publishes nothing")
    remap = call(client, "RemapMultiSampleReferences", Library.RemapMultiSampleReferencesRequest(
        source_uuid_name=[Library.UuidName(uuid=b"\x01" * 3, name="x")]))
    check(remap.result == Result.RESULT_WRONG_PARAMETER, "a short remap uuid is refused")

    external = os.path.join(folder, "FileSystem", "External")
    # A whole-library export of this run reports failure (it has no system
    # sound lists to export), but its library part shows where it went.
    for text, name in (("Exports/Out \n", "Exports/Out"), ("Exports/Tabbed\t\r", "Exports/Tabbed")):
        answer = call(client, "ExportAll", Library.ExportAllRequest(folder_path=text))
        exported = os.path.join(external, name, "Library")
        check(count_files(exported) > 0 and not os.path.exists(os.path.join(external, text)),
              "ExportAll into %s without the blanks: %s" % (name, answer))
        answer = call(client, "ExportLibrary", Library.ExportLibraryRequest(
            row_id_sparse_set=[rows[0], rows[0] + 2], folder_path=text.replace("Exports", "Rows")))
        exported = os.path.join(external, name.replace("Exports", "Rows"))
        check(answer.result == Result.RESULT_OK and answer.num_files_exported == 2 and
              count_files(exported) == 2, "ExportLibrary into %s: %s" % (exported, answer))
    escaped = call(client, "ExportAll", Library.ExportAllRequest(folder_path="../Escaped"))
    check(escaped.result == Result.RESULT_FILE_IO_ERROR and
          not os.path.exists(os.path.join(folder, "FileSystem", "Escaped")), "no export outside the external root")
    rebuilt = call(client, "RebuildDatabase", Library.RebuildDatabaseRequest())
    check(rebuilt.result == Result.RESULT_OK, "the database is rebuilt: %s" % rebuilt)


def cap_checks(client):
    opened = []
    while True:
        answer = call(client, "CreateView", Library.CreateViewRequest())
        if answer.result != Result.RESULT_OK:
            break
        opened.append(answer.view_id)
        if len(opened) > 5000:
            break
    check(answer.result == Result.RESULT_MEMORY_ERROR and answer.view_id == 0 and 0 < len(opened) <= 1024,
          "views are capped: %d opened, then %s" % (len(opened), answer))
    for view_id in opened:
        call(client, "DeleteView", Library.DeleteViewRequest(view_id=view_id))
    fresh = call(client, "CreateView", Library.CreateViewRequest())
    check(fresh.result == Result.RESULT_OK and fresh.view_id > max(opened), "identifiers are never reused")


def schema_checks():
    methods = [m.name for m in Library.DESCRIPTOR.services_by_name["SoundLibraryService"].methods]
    check(len(methods) == 37 and methods[0] == "CreateView" and methods[13] == "ImportFile" and
          methods[-1] == "UpdateProgramInPerformance", "37 rpcs in their order: %s" % methods)
    check(Library.ImportFileResponse.DESCRIPTOR.fields_by_name["imported_record"].number == 8 and
          Library.ImportFolderResponse.DESCRIPTOR.fields_by_name["imported_record"].number == 11 and
          "num_files_imported" not in Library.ImportFileResponse.DESCRIPTOR.fields_by_name,
          "imported_record is 8 in the file reply and 11 in the folder reply")
    check(Library.ReadRecordRequest.DESCRIPTOR.oneofs_by_name["id_type"].fields[1].name == "uuid",
          "row_id and uuid share the choice id_type")


def served_run(keltrix, dsp, folder):
    port = free_port_pair()
    run = Run(keltrix, dsp, folder, "library", port, {})
    client = None
    try:
        check(run.started(), "keltrix started")
        client = ApiClient(port)
        check(client.wait_for_subscription(), "the subscriber hears the server")
        program = client.call("ObjectService", "GetProgramFromPool", Objects.GetProgramFromPoolRequest(pool_id=4343),
                              Objects.GetProgramFromPoolResponse)
        stored = client.call("ObjectService", "WriteToDatabase", Objects.WriteToDatabaseRequest(
            object_path=ObjectPath.ObjectPath(id=program.object_id), new_uuid=b"x" * 15),
            Objects.WriteToDatabaseResponse)
        exported = call(client, "ExportLibrary", Library.ExportLibraryRequest(
            row_id_sparse_set=[stored.database_row_id, stored.database_row_id + 1], folder_path="Import/Programs"))
        files = os.listdir(os.path.join(folder, "FileSystem", "External", "Import", "Programs"))
        check(stored.result == Result.RESULT_OK and exported.result == Result.RESULT_OK and
              exported.num_files_exported == 1 and len(files) == 1 and files[0].endswith(".program"),
              "a program file to import: %s %s %s" % (stored, exported, files))
        global PROGRAM_FILE
        PROGRAM_FILE = "Import/Programs/" + files[0]
        database = os.path.join(folder, "FileSystem", "Internal", "Database", "quorvane.db")
        view_id, rows = view_checks(client, database, program.object_id)
        notification_checks(client, view_id)
        failure_checks(client, folder, rows)
        cap_checks(client)
    finally:
        if client is not None:
            client.close()
        run.stop()
    return run


def main(keltrix, dsp):
    folder = tempfile.mkdtemp(prefix="quorvane-keltrix-library-")
    run = None
    schema_checks()
    try:
        run = served_run(keltrix, dsp, folder)
    finally:
        if failures and run is not None:
            print(run.output())
    return outcome(folder)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
