// The object service over loopback TCP with the generated stub, on a tree
// of the tests' own objects.
#include "ObjectServerTestSupport.h"

#include "API/Message/ObjectMessages.pb.h"
#include "API/Message/ObjectMessages.rpcz.h"
#include "API/Message/ObjectPath.pb.h"
#include "API/ObjectServer/ParameterDescriptorServiceImpl.h"
#include "API/ObjectServer/WithheldValues.h"
#include "HeapCallCounter.h"
#include "Object/DynamicTypedObject.h"
#include "Object/ObjectGroup.h"
#include "Object/SubRateTasks.h"
#include "Object/UndoManager.h"
#include "Object/tests/support/CountingSubRateTasks.h"
#include "Storage/ObjectInfo.pb.h"
#include "SystemServices/FileSystem.h"
#include "TestObjects.h"
#include "Util/BackgroundDeletion.h"
#include "Util/UniqueLockIfNotSubrate.h"
#include "Util/tests/support/TemporaryFolder.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/reflection.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <mutex>

namespace Quorvane
{
namespace
{
using namespace ObjectServerTesting;
using namespace TavuProtocolMessage;
using Testing::OwningContainer;
using Testing::TestDescriptor;
using Testing::ValueObject;

// The trailing 0 ends the list and is not itself a type: the digest test expects only 4 and 5
// back.
const int kSvcDatabaseTypes[] = {4, 5, 0};

// Builds a UUID from 16 copies of one character. Its raw bytes then equal std::string(16, fill),
// so the tests can compare a uuid field in a message with a plain string. copyFrom reads exactly
// 16 bytes, which is why the buffer has that length.
Poco::UUID SvcUuid(char fill)
{
    Poco::UUID uuid;
    const std::string bytes(16, fill);
    uuid.copyFrom(bytes.data());
    return uuid;
}

// A section with an undo history of its own. It notes what it is asked to
// prepare for a child's change: the child's value then, and the new one.
class SvcSection : public ServerObject
{
  public:
    explicit SvcSection(const char* name) : ServerObject(name) {}
    // The section answers for the objects below it that are asked for an undo history. The getter
    // is const but hands out a mutable manager, hence the mutable member.
    UndoManagerBase* GetUndoManager() const override { return &undo; }
    // The call arrives on a server thread while the test thread later collects the records, so
    // both sides take the mutex. The child's value is read here, at the moment of the call. That
    // lets a test tell whether preparation came before the change: a late call would record the
    // new value as "from".
    void PrepareChildValueChange(Object* child, const ParameterValue& newValue) override
    {
        const std::lock_guard<std::mutex> lock(preparedMutex);
        prepared.push_back({child, child->GetValue().ToInt64(), newValue.ToInt64()});
    }
    mutable UndoManager undo{1000, 10};

    struct Prepared
    {
        // Kept only to compare addresses with the expected target. The record does not own the
        // child.
        Object* child;
        int64_t from;
        int64_t to;
    };
    // Hands over the records and leaves the list empty, so that each step of a test sees only what
    // was prepared since the last call.
    std::vector<Prepared> TakePrepared()
    {
        const std::lock_guard<std::mutex> lock(preparedMutex);
        return std::exchange(prepared, {});
    }

  private:
    std::mutex preparedMutex;
    std::vector<Prepared> prepared;
};

// A value with everything a digest can carry: a sound-database row, its
// own info, a copied-from record and a child type.
class SvcRichObject : public ValueObject
{
  public:
    // Starts at 5, inside the 0 to 100 range of the fixture's descriptor. The digest and undo
    // tests count on that starting value.
    SvcRichObject(const char* name, const ParameterDescriptor* descriptor) : ValueObject(name, descriptor, 5)
    {
        info.set_name("rich info");
    }
    int GetStorageVersion() const override { return 3; }
    const char* GetChildStorageTypeName() const override { return "Child"; }
    const int* GetAssociatedDatabaseTypes() const override { return kSvcDatabaseTypes; }
    std::int64_t GetDatabaseRowId() const override { return 7; }
    Poco::UUID GetDatabaseUuid() const override { return SvcUuid('d'); }
    // With withInfo off the object reports no info of its own. The digest must then fall back to
    // an info that carries just the database uuid.
    const ObjectInfo* GetObjectInfo() const override { return withInfo ? &info : nullptr; }
    Poco::UUID GetCopiedFromDatabaseUuid() const override { return SvcUuid('c'); }
    std::int64_t GetCopiedFromDatabaseRowId() const override { return 3; }
    // Stands in for a database write and notes which uuid arrived. A row id of 0 is answered with
    // 42, as if a new row had been made, and another id is given back unchanged. A null uuid is
    // noted as "none", which keeps it apart from the cleared string that means the method was not
    // called.
    std::int64_t WriteToDatabase(std::int64_t rowId, const Poco::UUID* uuid) override
    {
        writtenUuid = uuid == nullptr ? std::string("none") : uuid->toString();
        return rowId == 0 ? 42 : rowId;
    }

    bool withInfo = true;
    ObjectInfo info;
    std::string writtenUuid;
};

// Holds no value at all: the null value.
class SvcNullValue : public ValueObject
{
  public:
    // The object has a descriptor but a default-constructed ParameterValue, so a digest must look
    // at the value itself to see that there is nothing to send.
    explicit SvcNullValue(const ParameterDescriptor* descriptor)
        : ValueObject("Null", descriptor, ParameterValue())
    {
    }
};

// Storable only when asked; its file holds its value as a Value message.
class SvcPlainObject : public ValueObject
{
  public:
    using ValueObject::ValueObject;
    bool IsStorable() const override { return storable; }
    // Wraps the value in a size-prefixed message. ReadFromCodedStream expects the same framing, so
    // the two must change together.
    void WriteToCodedStream(CodedStreamOutput& output) const override
    {
        Value message;
        GetValue().ToMessageValue(&message);
        output.WriteSizedMessage(message);
    }
    // A message that cannot be read returns false before SetValue is reached, so a failed read
    // leaves the old value in place. A good one is stored as an internal change.
    bool ReadFromCodedStream(CodedStreamInput& input) override
    {
        Value message;
        if (!input.ReadSizedMessage(message))
            return false;
        ParameterValue value;
        value.FromMessageValue(message);
        SetValue(value, ChangeTypeInternal, true);
        return true;
    }
    // Off at first, so that a test can see the refusal before it turns storing on.
    bool storable = false;
};

// Runs a real server and client in one process over a small tree: the server holds Section, which
// holds Rich, Null, Plain and Container, and Rich holds Leaf. The objects are plain members, so a
// test can compare what an RPC answers with the object's own state. Member order matters here. The
// server and the tree exist before StartedServer starts serving, and the stub and the started
// server are destroyed before the objects they reach.
class ObjectService : public testing::Test
{
  protected:
    ObjectService()
    {
        // The tree is put together before the stub is made, so no request can meet a half-built
        // tree.
        server.AddChildObject(&section);
        section.AddChildObject(&rich);
        section.AddChildObject(&null);
        section.AddChildObject(&plain);
        section.AddChildObject(&container);
        rich.AddChildObject(&leaf);
        stub = std::make_unique<ObjectService_Stub>(
            started.ClientApplication().create_rpc_channel(Loopback(started.Port())), true);
    }
    // The children are members of the fixture and not the parents' to delete, so each parent lets
    // go of them before member destruction begins. The order runs from the leaf upwards.
    ~ObjectService() override
    {
        rich.RemoveChildObject(0, rich.GetNumChildObjects(), false);
        section.RemoveChildObject(0, section.GetNumChildObjects(), false);
        server.RemoveChildObject(0, server.GetNumChildObjects(), false);
    }

    // An ObjectPath can name its object by text or by identifier. The tests use both forms because
    // the service resolves them differently, as the value task test shows.
    static ObjectPath ByPath(const std::string& text)
    {
        ObjectPath path;
        path.set_path(text);
        return path;
    }
    static ObjectPath ById(int64_t id)
    {
        ObjectPath path;
        path.set_id(id);
        return path;
    }

    GetDigestResponse Digest(const ObjectPath& path)
    {
        GetDigestRequest request;
        *request.mutable_object_path() = path;
        GetDigestResponse response;
        stub->GetDigest(request, &response, 5000);
        return response;
    }
    // The change type is an int so that a test can send a number outside the named ones, such as
    // 7. The target is named by identifier, so the object's place in the tree plays no part in
    // finding it.
    SetValueResponse Set(Object& object, const Value& value, int changeType)
    {
        SetValueRequest request;
        *request.mutable_object_path() = ById(object.GetObjectID().GetValue());
        *request.mutable_value() = value;
        request.set_change_type(static_cast<ObjectChangeType>(changeType));
        SetValueResponse response;
        stub->SetValue(request, &response, 5000);
        return response;
    }
    // The sign of steps gives the direction. The change is sent as internal, so a step made
    // through this helper is not meant for the undo history.
    SetValueByRelativeStepsResponse Step(Object& object, int steps, bool coarse)
    {
        SetValueByRelativeStepsRequest request;
        *request.mutable_object_path() = ById(object.GetObjectID().GetValue());
        request.set_step(steps);
        request.set_coarse_change(coarse);
        request.set_change_type(OBJECT_CHANGED_INTERNALLY);
        SetValueByRelativeStepsResponse response;
        stub->SetValueByRelativeSteps(request, &response, 5000);
        return response;
    }
    static Value Int(int value)
    {
        Value message;
        message.set_int_value(value);
        return message;
    }
    // Asks Container for new children. A start index outside the list, such as -1 or 99, means the
    // end of it, and the answer tells which index was really used.
    CreateChildResponse Create(int start, int count)
    {
        CreateChildRequest request;
        *request.mutable_object_path() = ByPath("|Section|Container");
        request.set_change_type(OBJECT_CHANGED_INTERNALLY);
        request.set_start_index(start);
        request.set_num_objects(count);
        CreateChildResponse response;
        stub->CreateChildObject(request, &response, 5000);
        return response;
    }
    // Write and Read both act on Plain and pass the path on untouched, so that the server alone
    // decides whether it may be used.
    QueryResult Write(const std::string& path)
    {
        WriteToFileRequest request;
        *request.mutable_object_path() = ByPath("|Section|Plain");
        request.set_file_path(path);
        WriteToFileResponse response;
        stub->WriteToFile(request, &response, 5000);
        return response.result();
    }
    QueryResult Read(const std::string& path)
    {
        ReadFromFileRequest request;
        *request.mutable_object_path() = ByPath("|Section|Plain");
        request.set_file_path(path);
        ReadFromFileResponse response;
        stub->ReadFromFile(request, &response, 5000);
        return response.result();
    }
    // The names in list order serve as a fingerprint of the order, which a test can take before
    // and after a rearrangement.
    std::vector<std::string> ChildNames(const Object& object)
    {
        std::vector<std::string> names;
        for (int i = 0; i < object.GetNumChildObjects(); ++i)
            names.emplace_back(object.GetMutableChildObject(i)->GetName());
        return names;
    }

    // Removed last, after everything that uses it.
    Testing::TemporaryFolder scratch{"quorvane-object-service"};
    // The root that file requests are confined to, inside the folder given to fileSystem. Neither
    // this folder nor outside is created here; the file test does that for itself.
    std::filesystem::path external = scratch / "FileSystem/External";
    std::filesystem::path outside = scratch / "Elsewhere";
    FileSystem fileSystem{Poco::Path(scratch / "FileSystem/")};
    Server server{"_quorvane._tcp"};
    // A member only so that its initializer runs at the right moment: after server and fileSystem
    // have been constructed and before started begins to serve. The comma expression makes the
    // call and then yields true.
    bool targetsSet = (server.SetServiceTargets(nullptr, &fileSystem), true);
    Testing::ScopedDirectory directory{&server};
    TestDescriptor descriptor{0, 100};
    SvcSection section{"Section"};
    SvcRichObject rich{"Rich", &descriptor};
    SvcNullValue null{&descriptor};
    SvcPlainObject plain{"Plain", &descriptor, 9};
    OwningContainer container{"Container", 6, &descriptor};
    ValueObject leaf{"Leaf", &descriptor};
    StartedServer started{server};
    std::unique_ptr<ObjectService_Stub> stub;
};

TEST_F(ObjectService, ADigestCarriesEveryFieldAndItsAncestorsUpToTheRoot)
{
    // Pins the size of the message. Adding a field to the digest fails here first, which points
    // the maintainer to the count of set fields below and to SvcRichObject, which has to supply a
    // value for the new field.
    EXPECT_EQ(GetDigestResponse::descriptor()->field_count(), 21);
    const GetDigestResponse digest = Digest(ByPath("|Section|Rich"));
    std::vector<const google::protobuf::FieldDescriptor*> set;
    // ListFields reports only fields that are set. An OK result and a false deprecated are default
    // values and stay out, so 21 fields give 19.
    digest.GetReflection()->ListFields(digest, &set);
    EXPECT_EQ(set.size(), 19u) << "all but an OK result and deprecated: " << digest.DebugString();
    EXPECT_EQ(digest.object_id(), rich.GetObjectID().GetValue());
    EXPECT_EQ(digest.name(), "Rich");
    EXPECT_EQ(digest.value().int_value(), 5);
    EXPECT_EQ(digest.value_descriptor_id(),
              ParameterDescriptorServiceImpl::GetRequestedDescriptorID(&descriptor));
    EXPECT_EQ(std::vector<int64_t>(digest.child_id().begin(), digest.child_id().end()),
              std::vector<int64_t>({leaf.GetObjectID().GetValue()}));
    // Ancestors are listed from the nearest outwards: the section first, then the server as the
    // root. The object itself is not among them.
    EXPECT_EQ(std::vector<int64_t>(digest.parent_id().begin(), digest.parent_id().end()),
              std::vector<int64_t>({section.GetObjectID().GetValue(), server.GetObjectID().GetValue()}));
    // The identifier is that of the section's history, the one that records changes to Rich, and
    // not of the default manager.
    EXPECT_EQ(digest.undo_manager_id(), section.undo.GetUndoManagerID());
    EXPECT_EQ(digest.storage_version(), 3);
    EXPECT_EQ(digest.child_storage_type_name(), "Child");
    EXPECT_EQ(std::vector<int>(digest.database_type().begin(), digest.database_type().end()),
              std::vector<int>({4, 5}));
    EXPECT_EQ(digest.database_row_id(), 7);
    EXPECT_EQ(digest.object_info().name(), "rich info");
    EXPECT_EQ(digest.copied_from_database_uuid(), std::string(16, 'c'));
    EXPECT_EQ(digest.copied_from_database_row_id(), 3);
    EXPECT_EQ(digest.full_path(), "|Section|Rich");

    // The object still has its database uuid, so the digest sends an info with that alone. The
    // size is one tag byte, one length byte and 16 bytes of uuid, 18 in all, which proves that no
    // name or other field came along.
    rich.withInfo = false;
    const GetDigestResponse bare = Digest(ById(rich.GetObjectID().GetValue()));
    EXPECT_EQ(bare.object_info().ByteSizeLong(), 18u) << "only the 16-byte uuid";
    EXPECT_EQ(bare.object_info().uuid(), std::string(16, 'd'));

    const GetDigestResponse root = Digest(ByPath(""));
    EXPECT_EQ(root.result(), RESULT_OK);
    // The root has no ancestors, and with no history of its own above or at it the default undo
    // manager is named.
    EXPECT_EQ(root.parent_id_size(), 0);
    EXPECT_EQ(root.undo_manager_id(), UndoManager::defaultInstance.GetUndoManagerID());

    // Null does have a descriptor, yet with no value to describe the digest leaves out the value
    // and reports descriptor 0.
    const GetDigestResponse nothing = Digest(ByPath("|Section|Null"));
    EXPECT_FALSE(nothing.has_value());
    EXPECT_EQ(nothing.value_descriptor_id(), 0);
    EXPECT_FALSE(nothing.deprecated());
}

TEST_F(ObjectService, AWithheldValueReachesNoClientUnlessTheServerIsLocalOnly)
{
    ASSERT_TRUE(WithheldValues::Add(&plain));
    // The withheld list and the local-only flag are shared by the whole process. Restoring them in
    // a destructor also covers an early return from a failed ASSERT, which would otherwise carry
    // the state into later tests. On a full run Plain has already been removed by then, so the
    // second Remove finds nothing to take out.
    struct Restore
    {
        const Object* object;
        ~Restore()
        {
            WithheldValues::Remove(object);
            WithheldValues::SetServerLocalOnly(false);
        }
    } restore{&plain};
    // Asks anew at each call, so the same lambda shows the answer under each setting.
    auto read = [&]
    {
        GetValueRequest request;
        *request.mutable_object_path() = ByPath("|Section|Plain");
        GetValueResponse response;
        stub->GetValue(request, &response, 5000);
        return response;
    };
    // Both ways out, the digest and the plain value request, must agree. The result stays OK
    // either way: a client learns that the object exists and only misses its value.
    for (const bool localOnly : {false, true})
    {
        SCOPED_TRACE(localOnly);
        WithheldValues::SetServerLocalOnly(localOnly);
        const GetDigestResponse digest = Digest(ByPath("|Section|Plain"));
        const GetValueResponse value = read();
        EXPECT_EQ(digest.result(), RESULT_OK);
        EXPECT_EQ(value.result(), RESULT_OK);
        EXPECT_EQ(digest.has_value(), localOnly);
        EXPECT_EQ(value.has_value(), localOnly);
        if (localOnly)
            EXPECT_EQ(value.value().int_value(), 9);
    }
    // The loop ended with the local-only setting on. It goes off again so that the following
    // checks meet a value that is really withheld.
    WithheldValues::SetServerLocalOnly(false);
    // Setting is still possible; the value stays out of the answers.
    EXPECT_EQ(Set(plain, Int(12), OBJECT_CHANGED_INTERNALLY).result(), RESULT_OK);
    EXPECT_EQ(plain.GetValue().GetInt32(), 12);
    EXPECT_FALSE(read().has_value());
    EXPECT_TRUE(Digest(ByPath("|Section|Rich")).has_value()) << "others keep theirs";
    WithheldValues::Remove(&plain);
    // Taking the object off the list is enough for its value to be sent again; nothing needs
    // restarting.
    EXPECT_TRUE(read().has_value());
}

TEST_F(ObjectService, ABatchAnswersOneDigestPerPathInOrder)
{
    // The middle path names nothing on purpose. It must keep its place in the answer, so that a
    // client can match digests to its paths by index, and it must not turn the result of the batch
    // into an error.
    GetMultipleDigestsRequest request;
    *request.add_object_path() = ByPath("|Section|Rich");
    *request.add_object_path() = ByPath("|Section|Missing");
    *request.add_object_path() = ById(leaf.GetObjectID().GetValue());
    GetMultipleDigestsResponse response;
    stub->GetMultipleDigests(request, &response, 5000);
    EXPECT_EQ(response.result(), RESULT_OK);
    ASSERT_EQ(response.digest_size(), 3);
    EXPECT_EQ(response.digest(0).name(), "Rich");
    EXPECT_EQ(response.digest(1).result(), RESULT_NO_OBJECT);
    // One tag byte and one byte for the result value. A larger size would mean that fields were
    // filled in for an object that was not found.
    EXPECT_EQ(response.digest(1).ByteSizeLong(), 2u) << "the result and nothing else";
    EXPECT_EQ(response.digest(2).name(), "Leaf");

    // Forged and stale identifiers name nothing.
    GetDigestResponse forged = Digest(ById(rich.GetObjectID().GetValue() + (int64_t{1} << 40)));
    EXPECT_EQ(forged.result(), RESULT_NO_OBJECT);
    EXPECT_EQ(forged.ByteSizeLong(), 2u);
    // A path with neither text nor identifier set must not fall through to some default object.
    EXPECT_EQ(Digest(ObjectPath()).result(), RESULT_NO_OBJECT);
    EXPECT_EQ(Digest(ById(std::numeric_limits<int64_t>::min())).result(), RESULT_NO_OBJECT);
}

TEST_F(ObjectService, ReadingRpcsAnswerWhatTheObjectSays)
{
    GetIDRequest id;
    id.set_object_path("|Section|Plain");
    GetIDResponse idAnswer;
    stub->GetID(id, &idAnswer, 5000);
    EXPECT_EQ(idAnswer.object_id(), plain.GetObjectID().GetValue());
    id.set_object_path("|Section|Nope");
    stub->GetID(id, &idAnswer, 5000);
    EXPECT_EQ(idAnswer.result(), RESULT_NO_OBJECT);

    GetValueRequest value;
    *value.mutable_object_path() = ByPath("|Section|Rich");
    GetValueResponse valueAnswer;
    stub->GetValue(value, &valueAnswer, 5000);
    EXPECT_EQ(valueAnswer.value().int_value(), 5);
    // Clients depend on the field numbers, not on the names or their order in the message. These
    // two checks hold the numbers in place.
    EXPECT_EQ(valueAnswer.GetDescriptor()->FindFieldByName("value")->number(), 1);
    EXPECT_EQ(valueAnswer.GetDescriptor()->FindFieldByName("result")->number(), 2);

    // Rich has one child, at index 0, so 1 is the first index past the end and -1 the first before
    // the start. The two extremes catch index arithmetic that overflows.
    for (const int index : {-1, 1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()})
    {
        GetChildRequest child;
        *child.mutable_object_path() = ByPath("|Section|Rich");
        child.set_child_index(index);
        GetChildResponse childAnswer;
        stub->GetChildObject(child, &childAnswer, 5000);
        EXPECT_EQ(childAnswer.result(), RESULT_NO_OBJECT) << index;
    }

    // The section has no value of its own, and the answer names the shared dummy integer
    // descriptor. This differs from the digest, which reports 0 for an object whose value is null.
    GetParameterDescriptorRequest noValue;
    *noValue.mutable_object_path() = ByPath("|Section");
    GetParameterDescriptorResponse placeholder;
    stub->GetParameterDescriptor(noValue, &placeholder, 5000);
    EXPECT_EQ(placeholder.value_descriptor_id(), ParameterDescriptorServiceImpl::GetRequestedDescriptorID(
                                                     &IntParameterDescriptor::sDummyInstance));

    CanCreateChildRequest can;
    *can.mutable_object_path() = ByPath("|Section|Container");
    CanCreateChildResponse canAnswer;
    stub->CanCreateChildObject(can, &canAnswer, 5000);
    EXPECT_TRUE(canAnswer.can_create_child());
}

TEST_F(ObjectService, ValuesAreClippedRecordedForUndoAndNeverNotANumber)
{
    // The descriptor allows 0 to 100, so 500 is stored as 100. A value out of range is not an
    // error to the service, and an internal change leaves no undo step.
    EXPECT_EQ(Set(rich, Int(500), OBJECT_CHANGED_INTERNALLY).result(), RESULT_OK);
    EXPECT_EQ(rich.GetValue().GetInt32(), 100) << "clipped";
    EXPECT_FALSE(section.undo.CanUndo());

    EXPECT_EQ(Set(rich, Int(40), 7).result(), RESULT_OK);
    EXPECT_EQ(rich.GetValue().GetInt32(), 40);
    EXPECT_FALSE(section.undo.CanUndo()) << "change type 7 is internal";

    // The one user change in this test. Undoing it goes back to 40, the value just before it, and
    // not to the earlier 100 or 5.
    EXPECT_EQ(Set(rich, Int(30), OBJECT_CHANGED_BY_USER_ACTION).result(), RESULT_OK);
    EXPECT_EQ(rich.GetValue().GetInt32(), 30);
    ASSERT_TRUE(section.undo.CanUndo()) << "a user change is recorded";
    section.undo.Undo();
    EXPECT_EQ(rich.GetValue().GetInt32(), 40);

    // Both requests are answered OK although the value is dropped, so the result alone does not
    // tell a client that its value was taken. The object keeps its 40.
    Value nan;
    nan.set_float_value(std::numeric_limits<float>::quiet_NaN());
    Value infinite;
    infinite.set_float_value(std::numeric_limits<float>::infinity());
    EXPECT_EQ(Set(rich, nan, OBJECT_CHANGED_INTERNALLY).result(), RESULT_OK);
    EXPECT_EQ(Set(rich, infinite, OBJECT_CHANGED_INTERNALLY).result(), RESULT_OK);
    EXPECT_EQ(rich.GetValue().GetInt32(), 40) << "neither was stored";

    SetValueRequest unknown;
    *unknown.mutable_object_path() = ByPath("|Section|Gone");
    SetValueResponse answer;
    stub->SetValue(unknown, &answer, 5000);
    EXPECT_EQ(answer.result(), RESULT_NO_OBJECT);

    // Here the step goes by path instead of identifier and leads from 40 to 42, which also shows
    // that the refused floats left a usable value behind.
    SetValueByRelativeStepsRequest steps;
    *steps.mutable_object_path() = ByPath("|Section|Rich");
    steps.set_step(2);
    steps.set_change_type(OBJECT_CHANGED_INTERNALLY);
    SetValueByRelativeStepsResponse stepped;
    stub->SetValueByRelativeSteps(steps, &stepped, 5000);
    EXPECT_EQ(rich.GetValue().GetInt32(), 42);
}

// Before a value task is queued, the worker asks the target's parent to
// prepare the value the slice will set: the one asked for, or where a
// relative step leads from the value the target holds then, clipped.
TEST_F(ObjectService, TheWorkerPreparesTheValueTheSliceWillSet)
{
    // The first case expects to leave from 5. Each later case starts from the value the one before
    // it reached, so the rows depend on their order.
    ASSERT_EQ(rich.GetValue().GetInt32(), 5);
    struct Case
    {
        const char* what;
        std::function<void()> ask;
        int64_t from, to;
    };
    // Values run 5, 20, 100, 97, 0. Asking for 500 must be prepared as 100, and 200 steps down
    // from 97 would be -103 and must be prepared as 0. The parent is thus told the value that will
    // really be stored.
    const Case cases[] = {
        {"set", [&] { Set(rich, Int(20), OBJECT_CHANGED_INTERNALLY); }, 5, 20},
        {"set past the bound", [&] { Set(rich, Int(500), OBJECT_CHANGED_INTERNALLY); }, 20, 100},
        {"step down", [&] { Step(rich, -3, false); }, 100, 97},
        {"step past the bound", [&] { Step(rich, -200, false); }, 97, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The call returns only once the reply is in, and preparation comes before the task, so
        // the records are complete when they are taken.
        c.ask();
        const std::vector<SvcSection::Prepared> prepared = section.TakePrepared();
        ASSERT_EQ(prepared.size(), 1u);
        EXPECT_EQ(prepared[0].child, &rich);
        EXPECT_EQ(prepared[0].from, c.from) << "prepared before the change";
        EXPECT_EQ(prepared[0].to, c.to);
    }
    EXPECT_EQ(rich.GetValue().GetInt32(), 0);

    // Leaf's parent is Rich and the section is its grandparent, so the section must hear nothing.
    Step(leaf, 1, false);
    EXPECT_TRUE(section.TakePrepared().empty()) << "only the target's own parent is asked";
}

// A slice that runs other work before the value task, as another request's
// deletion may run in the same slice before it.
class SliceWithEarlierWork : public Testing::CountingSubRateTasks
{
  public:
    // Runs the hook on the calling thread just before the task is passed on. This is the gap
    // between the worker finding its target and the slice using it. The hook is taken out before
    // it is called, so it runs once and later tasks go straight through.
    bool PushAndWaitForExecution(const Task& task) override
    {
        if (before)
            std::exchange(before, nullptr)();
        return CountingSubRateTasks::PushAndWaitForExecution(task);
    }
    std::function<void()> before;
};

// The target the worker found by identifier is set in the slice as found
// while no object has left the registry since; otherwise, and for a path
// always, the slice finds it again as the tree is then.
TEST_F(ObjectService, AValueTaskSetsWhatTheSliceWouldFindThen)
{
    SliceWithEarlierWork slice;
    // The instance is a local object, so it has to be taken out again at the end of the test,
    // before it goes out of scope.
    SubRateTasks::SetInstance(&slice);
    // In the registry but not in the tree. Destroying it tells the service that some object has
    // left, while the target itself is unaffected.
    auto bystander = std::make_unique<ValueObject>("Bystander", &descriptor);
    auto doomed = std::make_unique<ValueObject>("Doomed", &descriptor);
    // Two objects with one name. Only the first is in the section at the start; the hook of the
    // last case exchanges them, so that the same path leads to the other one.
    ValueObject replaced{"Swapped", &descriptor};
    ValueObject replacement{"Swapped", &descriptor};
    section.AddChildObject(doomed.get());
    section.AddChildObject(&replaced);
    // Read now, because the object is gone by the time the third case is judged.
    const int64_t doomedId = doomed->GetObjectID().GetValue();
    const struct
    {
        const char* what;
        ObjectPath path;
        std::function<void()> before;
        QueryResult result;
        ValueObject* set;
    } cases[] = {
        {"nothing left the registry", ById(rich.GetObjectID().GetValue()), nullptr, RESULT_OK, &rich},
        {"another object left it", ById(rich.GetObjectID().GetValue()), [&] { bystander.reset(); }, RESULT_OK,
         &rich},
        {"the target left it", ById(doomedId), [&] { doomed.reset(); }, RESULT_NO_OBJECT, nullptr},
        {"a path names another object by then", ByPath("|Section|Swapped"),
         [&]
         {
             section.RemoveChildObject(section.GetIndexOfChildObject(&replaced), 1, false);
             section.AddChildObject(&replacement);
         },
         RESULT_OK, &replacement},
    };
    // Goes up by one for each case, from 11 to 14. A target that still held the value of an
    // earlier case would therefore be noticed.
    int value = 10;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ++value;
        slice.before = c.before;
        SetValueRequest request;
        *request.mutable_object_path() = c.path;
        request.mutable_value()->set_int_value(value);
        request.set_change_type(OBJECT_CHANGED_INTERNALLY);
        SetValueResponse response;
        stub->SetValue(request, &response, 5000);
        EXPECT_EQ(response.result(), c.result);
        if (c.set != nullptr)
            EXPECT_EQ(c.set->GetValue().GetInt32(), value);
    }
    EXPECT_EQ(replaced.GetValue().GetInt32(), 0) << "the object the path named on the worker is left alone";
    // One task for each of the four requests, including the one whose target had gone: its absence
    // is discovered in the slice, not by the worker.
    EXPECT_EQ(slice.runs, 4);
    // The slice has to stay off the heap even when it looks the target up again. What the hooks
    // free is not counted, since they run before the counting base class gets the task.
    EXPECT_EQ(slice.heapCalls, 0);
    SubRateTasks::SetInstance(nullptr);
}

TEST_F(ObjectService, ChildListsGrowShrinkAndReorderWithinTheirBounds)
{
    // The container holds at most 6. With two children made here, four places are left for the
    // cases below.
    CreateChildResponse created = Create(-1, 2);
    ASSERT_EQ(created.result(), RESULT_OK);
    EXPECT_EQ(created.start_index(), 0);
    ASSERT_EQ(created.child_object_id_size(), 2);
    EXPECT_EQ(created.child_object_id(1), container.GetMutableChildObject(1)->GetObjectID().GetValue());

    // The rows build on each other. Three appends land at 2, 3 and 4, whether the start is
    // negative or too large, and leave five children. A count of 0 is refused. The huge count is
    // cut down to the one free place and succeeds with a single child at index 0. The last row
    // meets a full list and is refused.
    const struct
    {
        int start;
        int count;
        QueryResult result;
        int startAnswered;
        int made;
    } cases[] = {
        {-1, 1, RESULT_OK, 2, 1},
        {std::numeric_limits<int>::min(), 1, RESULT_OK, 3, 1},
        {99, 1, RESULT_OK, 4, 1},
        {0, 0, RESULT_MEMORY_ERROR, 0, 0},
        {0, std::numeric_limits<int>::max(), RESULT_OK, 0, 1},
        {0, 1, RESULT_MEMORY_ERROR, 0, 0},
    };
    for (const auto& c : cases)
    {
        created = Create(c.start, c.count);
        EXPECT_EQ(created.result(), c.result) << c.start << " " << c.count;
        EXPECT_EQ(created.start_index(), c.startAnswered) << c.start << " " << c.count;
        EXPECT_EQ(created.child_object_id_size(), c.made) << c.start << " " << c.count;
    }
    ASSERT_EQ(container.GetNumChildObjects(), 6) << "bounded by the group's maximum";

    const std::vector<std::string> before = ChildNames(container);
    // Three lists that are not an order of six children: one too short, one naming 1 twice and
    // leaving out 0, and one too long. Carrying out the second would put a child in twice and lose
    // another. Each is answered OK, so only the unchanged names show that it was ignored.
    for (const std::vector<int>& bad :
         {std::vector<int>{1, 0, 2, 3, 4}, std::vector<int>{1, 1, 2, 3, 4, 5}, std::vector<int>(7, 0)})
    {
        RearrangeChildRequest request;
        *request.mutable_object_path() = ByPath("|Section|Container");
        request.mutable_index()->Add(bad.begin(), bad.end());
        RearrangeChildResponse response;
        stub->RearrangeChildObject(request, &response, 5000);
        EXPECT_EQ(response.result(), RESULT_OK);
        EXPECT_EQ(ChildNames(container), before);
    }
    RearrangeChildRequest swap;
    *swap.mutable_object_path() = ByPath("|Section|Container");
    for (const int position : {1, 0, 2, 3, 4, 5})
        swap.add_index(position);
    RearrangeChildResponse swapped;
    stub->RearrangeChildObject(swap, &swapped, 5000);
    EXPECT_EQ(ChildNames(container)[0], before[1]);

    const struct
    {
        int start;
        int count;
        QueryResult result;
    } deletions[] = {
        {6, 1, RESULT_NO_OBJECT},
        {-1, 1, RESULT_NO_OBJECT},
        {0, 0, RESULT_NO_OBJECT},
        {4, 2, RESULT_OK},
    };
    for (const auto& d : deletions)
    {
        DeleteChildRequest request;
        *request.mutable_object_path() = ByPath("|Section|Container");
        request.set_start_index(d.start);
        request.set_num_objects(d.count);
        request.set_change_type(OBJECT_CHANGED_INTERNALLY);
        DeleteChildResponse response;
        stub->DeleteChildObject(request, &response, 5000);
        EXPECT_EQ(response.result(), d.result) << d.start << " " << d.count;
    }
    EXPECT_EQ(container.GetNumChildObjects(), 4);
}

TEST_F(ObjectService, StoredFormsMoveThroughBuffersAndTheDatabase)
{
    ReadFromBufferRequest read;
    *read.mutable_object_path() = ByPath("|Section|Plain");
    read.set_buffer("17");
    // Asking for an undoable read shows that the refusal comes first. A step recorded for a read
    // that did not happen would let the user undo nothing.
    read.set_should_be_undoable(true);
    ReadFromBufferResponse readAnswer;
    stub->ReadFromBuffer(read, &readAnswer, 5000);
    EXPECT_EQ(readAnswer.result(), RESULT_MEMORY_ERROR) << "not storable";
    EXPECT_FALSE(section.undo.CanUndo()) << "nothing recorded";
    // The same request is sent again with the object now storable and no undo step wanted, so
    // storability accounts for the different result.
    read.set_should_be_undoable(false);
    plain.storable = true;
    stub->ReadFromBuffer(read, &readAnswer, 5000);
    EXPECT_EQ(readAnswer.result(), RESULT_OK);
    EXPECT_EQ(plain.GetValue().GetInt32(), 17);

    WriteToBufferRequest write;
    *write.mutable_object_path() = ByPath("|Section|Plain");
    WriteToBufferResponse written;
    stub->WriteToBuffer(write, &written, 5000);
    EXPECT_EQ(written.buffer(), "17");
    *write.mutable_object_path() = ByPath("|Section");
    stub->WriteToBuffer(write, &written, 5000);
    EXPECT_EQ(written.result(), RESULT_MEMORY_ERROR);

    RecallDefaultSettingsRequest recall;
    *recall.mutable_object_path() = ByPath("|Section|Plain");
    RecallDefaultSettingsResponse recalled;
    stub->RecallDefaultSettings(recall, &recalled, 5000);
    // Having no default settings is an ordinary answer, told by had_default_settings, and not an
    // error.
    EXPECT_EQ(recalled.result(), RESULT_OK);
    EXPECT_FALSE(recalled.had_default_settings());

    // Plain has no place in the database and is refused, with Rich's note left empty. A uuid of 15
    // bytes is not a whole one and reaches the object as null, noted as "none", yet the write goes
    // ahead. With 16 bytes the object receives the uuid itself. The row is 42 in both cases
    // because the request names none and the object is given 0.
    const struct
    {
        const char* path;
        std::string uuid;
        QueryResult result;
        int64_t row;
        std::string written;
    } writes[] = {
        {"|Section|Plain", "", RESULT_NO_OBJECT, 0, ""},
        {"|Section|Rich", std::string(15, 'u'), RESULT_OK, 42, "none"},
        {"|Section|Rich", std::string(16, 'u'), RESULT_OK, 42, SvcUuid('u').toString()},
    };
    for (const auto& w : writes)
    {
        // Clearing the note keeps a row from passing on what the row before it left behind.
        rich.writtenUuid.clear();
        WriteToDatabaseRequest request;
        *request.mutable_object_path() = ByPath(w.path);
        request.set_new_uuid(w.uuid);
        WriteToDatabaseResponse response;
        stub->WriteToDatabase(request, &response, 5000);
        EXPECT_EQ(response.result(), w.result) << w.path;
        EXPECT_EQ(response.database_row_id(), w.row) << w.path;
        EXPECT_EQ(rich.writtenUuid, w.written) << w.path;
    }

    CopyFromDatabaseRequest copy;
    *copy.mutable_object_path() = ByPath("|Section|Plain");
    copy.set_database_row_id(3);
    CopyFromDatabaseResponse copied;
    stub->CopyFromDatabase(copy, &copied, 5000);
    EXPECT_EQ(copied.result(), RESULT_FILE_IO_ERROR);
}

TEST_F(ObjectService, FilePathsStayBelowTheExternalRoot)
{
    std::filesystem::create_directories(external);
    std::filesystem::create_directories(outside);
    // Two ways out of the root that do not show in the path text: a link to an existing folder
    // outside, and a link to a file that does not exist yet. A check on the text alone would let
    // both through.
    std::filesystem::create_directory_symlink(outside, external / "Out");
    std::filesystem::create_symlink(outside / "new", external / "Dangling");
    plain.storable = true;
    EXPECT_EQ(Write("Sets/New/stored.bin"), RESULT_OK);
    EXPECT_TRUE(std::filesystem::exists(external / "Sets" / "New" / "stored.bin")) << "its folders were made";
    // Plain was written while it held 9. Changing it to 1 makes the 9 after reading proof that the
    // file was loaded.
    plain.SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    // An absolute path is accepted as long as it lies below the root; being absolute is not itself
    // the reason for a refusal.
    EXPECT_EQ(Read((external / "Sets" / "New" / "stored.bin").string()), RESULT_OK);
    EXPECT_EQ(plain.GetValue().GetInt32(), 9);

    // These climb out by dots at the start, climb out by dots after an existing folder, name an
    // absolute path elsewhere, or pass through one of the links. Out/Deeper matters because
    // writing makes missing folders, which must not happen through the link.
    for (const std::string& escape :
         {std::string("../Internal/x.bin"), std::string("Sets/../../x.bin"), std::string("/tmp/x.bin"),
          std::string("Out/x.bin"), std::string("Out/Deeper/x.bin"), std::string("Dangling"),
          (outside / "y.bin").string()})
    {
        EXPECT_EQ(Write(escape), RESULT_FILE_IO_ERROR) << escape;
        EXPECT_EQ(Read(escape), RESULT_FILE_IO_ERROR) << escape;
    }
    // A refusal that came only after the folders were made would still give the right result code,
    // so the disk is checked as well.
    EXPECT_FALSE(std::filesystem::exists(outside / "Deeper")) << "no folder made outside";
    EXPECT_FALSE(std::filesystem::exists(outside / "new"));
    // A path inside the root with no file behind it gives the same result as a forbidden one.
    EXPECT_EQ(Read("Sets/missing.bin"), RESULT_FILE_IO_ERROR);
}
} // namespace
} // namespace Quorvane

namespace Quorvane
{
namespace
{
using namespace TavuProtocolMessage;
using Testing::CountingSubRateTasks;

// The descriptor of a holder's type: four types, 0 to 3, declared asynchronous so that a change
// goes through the prepared path and not as a plain value set.
class SvcTypeDescriptor : public Testing::TestDescriptor
{
  public:
    SvcTypeDescriptor() : TestDescriptor(0, 3) {}
    bool IsAsynchronous() const override { return true; }
};

// What a typed holder holds: a part with a few values of its own, so that
// building one takes the heap.
class SvcPart : public ServerObject
{
  public:
    // Both values start at the type number, so a test can tell from the part which type it was
    // built for. The name "Object" is the one the holder's child is looked up by.
    SvcPart(const ParameterDescriptor* descriptor, int type)
        : ServerObject("Object"), first("First", descriptor, type), second("Second", descriptor, type)
    {
        AddChildObject(&first);
        AddChildObject(&second);
    }
    // The two values are members and would be destroyed with the part, so they are taken out of
    // the child list first and not deleted through it.
    ~SvcPart() override { RemoveChildObject(0, GetNumChildObjects(), false); }

    Testing::ValueObject first;
    Testing::ValueObject second;
};

// A holder whose changes are prepared by the thread that asks: the slice
// only swaps the new part in; the old one is freed on the background thread.
class SvcHolder : public DynamicTypedObject<SvcPart, int>
{
  public:
    // The first part is made in the constructor body because making it uses CreateObjectOfType and
    // partDescriptor, and both are ready only once the base class and the members have been
    // constructed.
    explicit SvcHolder(const ParameterDescriptor* type) : DynamicTypedObject("Holder")
    {
        // Always holding a part, as the instrument's slots do.
        InitializeType(type, ParameterValue(1));
    }
    // Type 0 stands for an empty holder. Otherwise the new part is handed over to the holder,
    // which from then on is responsible for it.
    SvcPart* CreateObjectOfType(int type) override
    {
        return type == 0 ? nullptr : new SvcPart(&partDescriptor, type);
    }
    // Gives the way to dispose of a part that has been swapped out. The lambda captures nothing,
    // so it does not depend on the holder still being there. WillBeDeleted comes first, while the
    // part is still whole.
    ObjectFreer GetPreparedObjectFreer() const override
    {
        return [](SvcPart* part)
        {
            part->WillBeDeleted();
            delete part;
        };
    }
    bool IsSounding() const override { return sounding; }

    Testing::TestDescriptor partDescriptor{0, 100};
    // Set directly by the test between requests, to show that a sounding holder takes the same
    // path as a quiet one.
    bool sounding = false;
};

class PreparedTypeChanges : public testing::Test
{
  protected:
    PreparedTypeChanges()
    {
        server.AddChildObject(&holder);
        stub = std::make_unique<ObjectService_Stub>(
            started.ClientApplication().create_rpc_channel(ObjectServerTesting::Loopback(started.Port())),
            true);
        // Building the tree may have left objects waiting to be freed. Emptying the queue here
        // lets the test count exactly what its own changes schedule. The counting tasks go in
        // last, so that setting up is not counted either.
        BackgroundDeletion::DeleteScheduled();
        SubRateTasks::SetInstance(&tasks);
    }
    // The counting tasks are taken out while they still exist. Old parts still waiting are then
    // freed before the holder goes, since their values refer to its partDescriptor.
    ~PreparedTypeChanges() override
    {
        SubRateTasks::SetInstance(nullptr);
        BackgroundDeletion::DeleteScheduled();
        server.RemoveChildObject(0, server.GetNumChildObjects(), false);
    }

    // The request goes to the holder's type parameter, an object with an identifier of its own,
    // and not to the holder. It asks not to wait for the asynchronous change, so finding the new
    // part right after the reply is the service's doing.
    QueryResult SetType(int type, int changeType)
    {
        SetValueRequest request;
        request.mutable_object_path()->set_id(holder.GetTypeParameter().GetObjectID().GetValue());
        request.mutable_value()->set_int_value(type);
        request.set_change_type(static_cast<ObjectChangeType>(changeType));
        request.set_wait_for_asynchronous_change(false);
        SetValueResponse response;
        stub->SetValue(request, &response, 5000);
        return response.result();
    }

    Server server{"_quorvane._tcp"};
    Testing::ScopedDirectory directory{&server};
    SvcTypeDescriptor typeDescriptor;
    SvcHolder holder{&typeDescriptor};
    CountingSubRateTasks tasks;
    // Declared after the holder and the tasks, so it is destroyed before them and no request can
    // reach an object that is gone.
    ObjectServerTesting::StartedServer started{server};
    std::unique_ptr<ObjectService_Stub> stub;
};

// Quiet or sounding, each new part is built by the worker that asked, taken
// in one slice task before the reply, and the old one freed in the background.
TEST_F(PreparedTypeChanges, AHolderTypeSetOverTheServiceIsBuiltByTheWorkerAndOnlySwappedInTheSlice)
{
    // The holder starts with type 1, and the rows go 2, 3, 1, 2, 0. Each differs from the one
    // before, so each is a real change with an old part to free. The last one empties the holder.
    const struct
    {
        bool sounding;
        int changeType;
        int type;
    } cases[] = {
        {false, OBJECT_CHANGED_INTERNALLY, 2}, {false, 7, 3},
        {true, OBJECT_CHANGED_INTERNALLY, 1},  {true, 7, 2},
        {false, OBJECT_CHANGED_INTERNALLY, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "sounding " << c.sounding << ", change " << c.changeType << ", type " << c.type);
        holder.sounding = c.sounding;
        // Taken afresh for each row, as the counter runs on through the whole test.
        const int runsBefore = tasks.runs;
        ASSERT_EQ(SetType(c.type, c.changeType), RESULT_OK);
        EXPECT_EQ(holder.GetType(), c.type) << "taken before the reply";
        EXPECT_EQ(tasks.runs, runsBefore + 1) << "in one slice task";
        if (c.type == 0)
        {
            EXPECT_EQ(holder.GetObject(), nullptr);
        }
        else
        {
            ASSERT_NE(holder.GetObject(), nullptr);
            EXPECT_EQ(holder.GetMutableChildObject("Object"), holder.GetObject());
            EXPECT_EQ(holder.GetObject()->first.GetValue().GetInt32(), c.type);
        }
        // The call frees what is waiting and returns how many entries there were, so the next row
        // starts with an empty queue. The change record and the old part count as one entry.
        EXPECT_EQ(BackgroundDeletion::DeleteScheduled(), 1u) << "the change record, with the old part";
    }
    // Unchanged and out of range: no task at all, nothing to free.
    const int runsBefore = tasks.runs;
    // The last row left the holder at type 0, so asking for 0 again changes nothing and must not
    // disturb the slice.
    EXPECT_EQ(SetType(0, OBJECT_CHANGED_INTERNALLY), RESULT_OK);
    EXPECT_EQ(tasks.runs, runsBefore);
    EXPECT_EQ(tasks.heapCalls, 0) << "the slice only swapped";
}
} // namespace
} // namespace Quorvane

namespace Quorvane
{
namespace
{
using namespace TavuProtocolMessage;

// A part whose deletion stops something first, as a patch's does.
class SvcRetirablePart : public SvcPart, public RetirableObject
{
  public:
    using SvcPart::SvcPart;
    // Static because the parts are gone by the time the counts are read, and atomic because parts
    // may be quietened on one thread while the test reads on another. They carry over between
    // tests, so a test sets them to 0 first.
    static inline std::atomic<int> quietenedInSlice{0};
    static inline std::atomic<int> quietenedElsewhere{0};

  protected:
    // May be called more than once for a part; the flag lets only the first call count. That call
    // decides which counter goes up, so a part quietened in the slice is not counted again when it
    // is freed elsewhere.
    void QuietBeforeDeletion() override
    {
        if (quiet)
            return;
        quiet = true;
        ++(UniqueLockIfNotSubrateSupport::IsSubrateThread() ? quietenedInSlice : quietenedElsewhere);
    }

  private:
    bool quiet = false;
};

// A group whose children asked for over the service are built by the
// worker, the slice only adding them; deleted, they are quietened in the
// slice and freed by the worker.
class SvcPreparingGroup : public DynamicSizeObjectGroup<SvcPart, 6>
{
  public:
    SvcPreparingGroup() : DynamicSizeObjectGroup("Group") {}
    // The children are deleted here rather than left to the base class, because their values refer
    // to partDescriptor, which is destroyed before the base destructor runs.
    ~SvcPreparingGroup() override { DeleteAllChildObjects(); }
    // The index becomes both the values and the name of the part. The name is only right for the
    // place the part was built for, so the group has to renumber when children are put in front of
    // others.
    Object* ConstructChildObject(int index) override
    {
        auto* part = new SvcRetirablePart(&partDescriptor, index);
        part->SetName(LiteralNumberStrings::Get(index));
        return part;
    }
    // Together these two choose the path under test: children built before the slice task and
    // freed after it, so the slice itself need not touch the heap.
    bool PreparesChildObjects() const override { return true; }
    bool FreesChildObjectsOffTheSlice() const override { return true; }

    Testing::TestDescriptor partDescriptor{0, 100};
};

class PreparedChildCreation : public testing::Test
{
  protected:
    PreparedChildCreation()
    {
        server.AddChildObject(&group);
        stub = std::make_unique<ObjectService_Stub>(
            started.ClientApplication().create_rpc_channel(ObjectServerTesting::Loopback(started.Port())),
            true);
        SubRateTasks::SetInstance(&tasks);
    }
    // The counting tasks come out before they are destroyed, and the group is taken off the
    // server, which does not own it. The group then deletes its own children.
    ~PreparedChildCreation() override
    {
        SubRateTasks::SetInstance(nullptr);
        server.RemoveChildObject(0, server.GetNumChildObjects(), false);
    }

    // Names the group by identifier. The answer is returned whole, since the tests check the start
    // index and the child identifiers as well as the result.
    CreateChildResponse Create(int start, int count, int changeType = OBJECT_CHANGED_INTERNALLY)
    {
        CreateChildRequest request;
        request.mutable_object_path()->set_id(group.GetObjectID().GetValue());
        request.set_change_type(static_cast<ObjectChangeType>(changeType));
        request.set_start_index(start);
        request.set_num_objects(count);
        CreateChildResponse response;
        stub->CreateChildObject(request, &response, 5000);
        return response;
    }

    Server server{"_quorvane._tcp"};
    Testing::ScopedDirectory directory{&server};
    SvcPreparingGroup group;
    CountingSubRateTasks tasks;
    ObjectServerTesting::StartedServer started{server};
    std::unique_ptr<ObjectService_Stub> stub;
};

// Each creation is one slice task that makes no heap call, with the list's
// bounds as the service keeps them; the answer names the children added.
TEST_F(PreparedChildCreation, ChildrenAskedForOverTheServiceAreBuiltByTheWorkerAndOnlyAddedInTheSlice)
{
    // The group holds at most 6 and the rows fill it in order: two at 0, one in front, one at the
    // end at index 3. The huge count then takes just the two free places, at 1 and 2. A count of 0
    // and a full group are refused, and each of these still costs one slice task, because the
    // bounds are settled there.
    const struct
    {
        int start;
        int count;
        QueryResult result;
        int startAnswered;
        int made;
        int tasks;
    } cases[] = {
        {-1, 2, RESULT_OK, 0, 2, 1},
        {0, 1, RESULT_OK, 0, 1, 1},
        {99, 1, RESULT_OK, 3, 1, 1},
        {1, 0, RESULT_MEMORY_ERROR, 0, 0, 1},
        {1, std::numeric_limits<int>::max(), RESULT_OK, 1, 2, 1},
        {0, 1, RESULT_MEMORY_ERROR, 0, 0, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "start " << c.start << ", count " << c.count);
        const int runsBefore = tasks.runs;
        const int before = group.GetNumChildObjects();
        const CreateChildResponse created = Create(c.start, c.count);
        EXPECT_EQ(created.result(), c.result);
        EXPECT_EQ(created.start_index(), c.startAnswered);
        // An ASSERT, because the loop below reads that many identifiers from the answer.
        ASSERT_EQ(created.child_object_id_size(), c.made);
        EXPECT_EQ(group.GetNumChildObjects(), before + c.made) << "added before the reply";
        EXPECT_EQ(tasks.runs, runsBefore + c.tasks);
        for (int i = 0; i < c.made; ++i)
        {
            // The identifiers must belong to the children now at those places, so a client can go
            // on to use them without asking for the list again.
            const Object* child = group.GetMutableChildObject(c.startAnswered + i);
            ASSERT_NE(child, nullptr);
            EXPECT_EQ(created.child_object_id(i), child->GetObjectID().GetValue());
        }
    }
    // Children were put in at 0 and at 1 in front of others, so names given when they were built
    // would be wrong or doubled by now.
    for (int i = 0; i < group.GetNumChildObjects(); ++i)
        EXPECT_STREQ(group.GetMutableChildObject(i)->GetName(), LiteralNumberStrings::Get(i)) << "renumbered";
    EXPECT_EQ(tasks.heapCalls, 0) << "the slice only added them";
}

// Deleted over the service, children leave the group in one slice task
// that makes no heap call, quietened there; the worker frees them before it
// answers, and the bounds answer as before.
TEST_F(PreparedChildCreation, ChildrenDeletedOverTheServiceLeaveInTheSliceAndAreFreedByTheWorker)
{
    // Fills the group to its maximum in one request. The counters are cleared afterwards, so that
    // only the deletions are measured.
    ASSERT_EQ(Create(-1, 6).child_object_id_size(), 6);
    SvcRetirablePart::quietenedInSlice = 0;
    SvcRetirablePart::quietenedElsewhere = 0;
    tasks.heapCalls = 0;
    // The first three rows are refused and leave all six. Then the children at 4 and 5 go, then
    // the one at 1, and the huge count takes whatever follows index 0, which is two. The number
    // left runs 4, 3, 1.
    const struct
    {
        int start;
        int count;
        QueryResult result;
        int left;
    } deletions[] = {
        {6, 1, RESULT_NO_OBJECT, 6}, {-1, 1, RESULT_NO_OBJECT, 6},
        {0, 0, RESULT_NO_OBJECT, 6}, {4, 2, RESULT_OK, 4},
        {1, 1, RESULT_OK, 3},        {1, std::numeric_limits<int>::max(), RESULT_OK, 1},
    };
    for (const auto& d : deletions)
    {
        SCOPED_TRACE(testing::Message() << "start " << d.start << ", count " << d.count);
        std::vector<int64_t> doomed;
        // Collects the identifiers beforehand, as the children cannot be asked afterwards. The
        // bound is written as i - d.start < d.count because d.start + d.count would overflow for
        // the largest count. For a start of -1 and a count of 1 the loop collects nothing.
        for (int i = std::max(d.start, 0); i < group.GetNumChildObjects() && i - d.start < d.count; ++i)
            doomed.push_back(group.GetMutableChildObject(i)->GetObjectID().GetValue());
        DeleteChildRequest request;
        request.mutable_object_path()->set_id(group.GetObjectID().GetValue());
        request.set_start_index(d.start);
        request.set_num_objects(d.count);
        request.set_change_type(OBJECT_CHANGED_INTERNALLY);
        DeleteChildResponse response;
        stub->DeleteChildObject(request, &response, 5000);
        EXPECT_EQ(response.result(), d.result);
        ASSERT_EQ(group.GetNumChildObjects(), d.left);
        if (d.result == RESULT_OK)
            for (const int64_t id : doomed)
                EXPECT_EQ(ServerObject::FindObjectByID(ObjectID(id)), nullptr) << "freed before the reply";
    }
    // The child at index 0 is the only one no row touched, and it keeps its name.
    EXPECT_STREQ(group.GetMutableChildObject(0)->GetName(), "0");
    // Two, one and two children were deleted, five in all, each quietened once and in the slice.
    // The child still in the group is not counted, as the group deletes it only when the fixture
    // ends.
    EXPECT_EQ(SvcRetirablePart::quietenedInSlice, 5);
    EXPECT_EQ(SvcRetirablePart::quietenedElsewhere, 0);
    EXPECT_EQ(tasks.heapCalls, 0) << "the slice only took them out";
}
} // namespace
} // namespace Quorvane
