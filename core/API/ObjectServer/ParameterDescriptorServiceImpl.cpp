/*
 * Gives parameter descriptors numeric identifiers that clients can hold, and answers rpcs that
 * name a descriptor by such an identifier. RequestDescriptorID enters a descriptor into two static
 * maps, one for each direction, and ReleaseDescriptorID takes it out of both, all under one mutex.
 * The rpcs look the identifier up and use the descriptor while holding that mutex and the
 * background deletion lock, so the descriptor cannot be released between the lookup and its use.
 * The locks are taken in a fixed order, deletion first and the requested set last. An unknown
 * identifier is answered with RESULT_NO_OBJECT and an exception with RESULT_GENERIC_FAILURE.
 */
#include "API/ObjectServer/ParameterDescriptorServiceImpl.h"

#include "API/Message/ParameterDescriptorMessages.pb.h"
#include "API/ObjectServer/ServerNotificationPublishers.h"
#include "Bank/Program.h"
#include "Object/ServerObject.h"
#include "Parameter/ParameterDescriptor.h"

#include <Poco/String.h>
#include <boost/thread/lock_types.hpp>

namespace Quorvane
{
// The mutex and both maps are allocated once and never deleted, so a descriptor destroyed late in
// process exit can still be released without touching an already destroyed static.
Mutex& ParameterDescriptorServiceImpl::sRequestedDescriptorMutex = *new Mutex;
std::map<const ParameterDescriptor*, int64_t>& ParameterDescriptorServiceImpl::sRequestedDescriptors =
    *new std::map<const ParameterDescriptor*, int64_t>;
// The reverse of the map above. The two must hold the same pairs, so an entry is added to or
// removed from both under one lock.
std::unordered_map<int64_t, const ParameterDescriptor*>& ParameterDescriptorServiceImpl::sDescriptorsByID =
    *new std::unordered_map<int64_t, const ParameterDescriptor*>;
// Only counts up, so an identifier is not given out again after its release and a stale one finds
// nothing. Zero is never handed out, as it stands for no descriptor.
int64_t ParameterDescriptorServiceImpl::sNextDescriptorID = 2;

int64_t ParameterDescriptorServiceImpl::RequestDescriptorID(const ParameterDescriptor* descriptor)
{
    // A null descriptor gets 0 and is not entered, so looking up 0 later finds nothing.
    if (descriptor == nullptr)
        return 0;
    // Its deletion must reach the set, whether or not a server runs.
    ServerParameterDescriptorNotificationPublisher::GetInstance().Install();
    MutexLock<Mutex> lock(sRequestedDescriptorMutex);
    // The 0 is a placeholder that is replaced below when the pointer is new. For a known pointer
    // emplace changes nothing and yields the existing entry. The first descriptor thus gets 2, the
    // next 3, and asking for the first again gives 2.
    auto [entry, inserted] = sRequestedDescriptors.emplace(descriptor, 0);
    if (inserted)
    {
        // Counter and maps change under the same lock, so two threads asking at once cannot
        // receive the same number.
        entry->second = sNextDescriptorID++;
        sDescriptorsByID.emplace(entry->second, descriptor);
    }
    return entry->second;
}

// Asks without registering: a descriptor nobody has requested gives 0 and stays out of the maps.
int64_t ParameterDescriptorServiceImpl::GetRequestedDescriptorID(const ParameterDescriptor* descriptor)
{
    MutexLock<Mutex> lock(sRequestedDescriptorMutex);
    auto found = sRequestedDescriptors.find(descriptor);
    return found == sRequestedDescriptors.end() ? 0 : found->second;
}

void ParameterDescriptorServiceImpl::ReleaseDescriptorID(const ParameterDescriptor* descriptor)
{
    MutexLock<Mutex> lock(sRequestedDescriptorMutex);
    auto found = sRequestedDescriptors.find(descriptor);
    // Releasing a descriptor that was never requested, or was released already, does nothing.
    if (found == sRequestedDescriptors.end())
        return;
    // The identifier has to be read from the entry before that entry is erased, since erasing it
    // invalidates the iterator.
    sDescriptorsByID.erase(found->second);
    sRequestedDescriptors.erase(found);
}

// Takes no lock itself. The caller must hold sRequestedDescriptorMutex, and keep it for as long as
// it uses the returned pointer; the rpcs here do both.
const ParameterDescriptor* ParameterDescriptorServiceImpl::GetDescriptorByID(int64_t id)
{
    auto found = sDescriptorsByID.find(id);
    return found == sDescriptorsByID.end() ? nullptr : found->second;
}
// --- the rpcs ------------------------------------------------------------------

namespace
{
using namespace TavuProtocolMessage;

// Called from inside the actions, so an exception while converting the client's value is answered
// as a failure like any other.
ParameterValue ValueOf(const Value& message)
{
    ParameterValue value;
    value.FromMessageValue(message);
    return value;
}

// Every rpc's frame: background deletion held off, then the requested set,
// the descriptor looked up, the action, one answer; an exception answers
// RESULT_GENERIC_FAILURE with what was filled in.
template <class Request, class Response, class Action>
void AnswerWithDescriptor(const Request& request, rpcz::reply<Response>& reply, Action action)
{
    // Declared outside the try block so that the catch branch can add the failure result to it.
    Response response;
    try
    {
        // Deletion lock before set lock, here and in the other rpcs. Taking them the other way
        // round in one place could deadlock two threads.
        boost::unique_lock<RecursiveMutex> deletion(Program::sBackgroundDeletionMutex);
        MutexLock<Mutex> lock(ParameterDescriptorServiceImpl::sRequestedDescriptorMutex);
        if (const ParameterDescriptor* descriptor =
                ParameterDescriptorServiceImpl::GetDescriptorByID(request.value_descriptor_id()))
            action(*descriptor, response);
        else
            response.set_result(RESULT_NO_OBJECT);
    }
    catch (...)
    {
        response.set_result(RESULT_GENERIC_FAILURE);
    }
    // Both locks are released by now, on the failing path too, because they live inside the try
    // block. A slow send therefore holds up neither deletion nor other rpcs.
    reply.send(response);
}
} // namespace

// Cuts a typed value at its unit so that the bare value is left for ConvertTextToValue. Text
// without the unit comes back merely trimmed.
std::string ParameterDescriptorServiceImpl::StripUnit(const std::string& text, const std::string& unit)
{
    std::string trimmed = Poco::trim(text);
    // An empty unit would be found at position 0 and wipe out the whole text, hence the check.
    if (!unit.empty())
    {
        // Both sides are upper-cased for the search, while the cut is made in the original text.
        // With the unit dB, "3.5 db" matches at position 4 and leaves "3.5 " including the space.
        // Whatever follows the first match goes too.
        const std::size_t at = Poco::toUpper(trimmed).find(Poco::toUpper(unit));
        if (at != std::string::npos)
            trimmed.resize(at);
    }
    return trimmed;
}

// Fills a response for one descriptor. It takes no locks, so the caller must hold both, as
// GetDigest and GetMultipleDigests do.
void ParameterDescriptorServiceImpl::PrepareDigest(const ParameterDescriptor* descriptor,
                                                   GetParameterDescriptorDigestResponse& response)
{
    descriptor->Store(*response.mutable_value_descriptor());
    if (descriptor->GetParameterType() == ParameterDescriptor::TypeStringList)
    {
        // Zero groups means that no group list is sent at all, not a list of zeros.
        const int groups = descriptor->GetNumValueGroups();
        // The bounds are widened to 64 bits, so neither the subtraction nor the loop counter
        // overflows at the ends of the 32-bit range.
        const int64_t minimum = descriptor->GetMinValue();
        const int64_t maximum = descriptor->GetMaxValue();
        // The difference is one less than the number of values: 0 to 3 gives 3 but four entries.
        // The strict comparison therefore admits exactly kMaxDigestListValues values at most. A
        // longer list is left out whole, not cut short.
        if (maximum - minimum < kMaxDigestListValues)
            for (int64_t i = minimum; i <= maximum; ++i)
            {
                const ParameterValue value(static_cast<int32_t>(i));
                // Texts are added for invalid values too, so entry n stands for the value minimum
                // + n. The groups, when sent, line up in the same way.
                response.add_string_list_value(descriptor->ConvertValueToText(value));
                if (groups != 0)
                    response.add_value_group(descriptor->GetValueGroupForParameterValue(value));
                // This list skips values, so it does not line up with the texts; each entry
                // carries its value for that reason.
                if (descriptor->IsValidValue(value))
                    response.add_valid_value()->set_int_value(static_cast<int32_t>(i));
            }
    }
    // A null pointer means no types; otherwise the array must end with a 0, which stops the loop
    // and is not sent.
    if (const int* types = descriptor->GetAssociatedDatabaseTypes())
        for (; *types != 0; ++types)
            response.add_associated_database_type(*types);
    // Without a root object the field stays unset.
    if (const Object* root = descriptor->GetAssociatedRootObject())
        response.set_associated_root_object_id(root->GetObjectID().GetValue());
}

void ParameterDescriptorServiceImpl::GetDigest(const GetParameterDescriptorDigestRequest& request,
                                               rpcz::reply<GetParameterDescriptorDigestResponse> reply)
{
    AnswerWithDescriptor(request, reply,
                         [](const ParameterDescriptor& descriptor, auto& response)
                         { PrepareDigest(&descriptor, response); });
}

void ParameterDescriptorServiceImpl::GetMultipleDigests(
    const GetParameterDescriptorMultipleDigestsRequest& request,
    rpcz::reply<GetParameterDescriptorMultipleDigestsResponse> reply)
{
    // Does not use the shared frame, since one request names many descriptors and each gets a
    // result of its own.
    GetParameterDescriptorMultipleDigestsResponse response;
    try
    {
        for (const int64_t id : request.value_descriptor_id())
        {
            // Both locks per identifier: a long batch does not hold off
            // background deletion for its whole length.
            boost::unique_lock<RecursiveMutex> deletion(Program::sBackgroundDeletionMutex);
            MutexLock<Mutex> lock(sRequestedDescriptorMutex);
            // Added before the lookup, so the digests keep the order and number of the
            // identifiers, unknown and repeated ones included. An unknown one marks just its own
            // digest and the loop goes on.
            GetParameterDescriptorDigestResponse* digest = response.add_digest();
            if (const ParameterDescriptor* descriptor = GetDescriptorByID(id))
                PrepareDigest(descriptor, *digest);
            else
                digest->set_result(RESULT_NO_OBJECT);
        }
    }
    catch (...)
    {
        // An exception ends the batch. The digests added so far are still sent, so there may be
        // fewer than were asked for and the last may be incomplete.
        response.set_result(RESULT_GENERIC_FAILURE);
    }
    reply.send(response);
}

void ParameterDescriptorServiceImpl::IsValidValue(const IsValidValueRequest& request,
                                                  rpcz::reply<IsValidValueResponse> reply)
{
    AnswerWithDescriptor(request, reply,
                         [&request](const ParameterDescriptor& descriptor, auto& response)
                         { response.set_is_valid(descriptor.IsValidValue(ValueOf(request.value()))); });
}

void ParameterDescriptorServiceImpl::ClipValue(const ClipValueRequest& request,
                                               rpcz::reply<ClipValueResponse> reply)
{
    AnswerWithDescriptor(request, reply,
                         [&request](const ParameterDescriptor& descriptor, auto& response)
                         {
                             ParameterValue value = ValueOf(request.value());
                             // Clips the local value in place; the result goes back to the client
                             // and no parameter is changed here.
                             descriptor.ClipValue(value);
                             value.ToMessageValue(response.mutable_value());
                         });
}

void ParameterDescriptorServiceImpl::ConvertValueToText(const ConvertValueToTextRequest& request,
                                                        rpcz::reply<ConvertValueToTextResponse> reply)
{
    AnswerWithDescriptor(request, reply,
                         [&request](const ParameterDescriptor& descriptor, auto& response)
                         { response.set_text(descriptor.ConvertValueToText(ValueOf(request.value()))); });
}

void ParameterDescriptorServiceImpl::ConvertTextToValue(const ConvertTextToValueRequest& request,
                                                        rpcz::reply<ConvertTextToValueResponse> reply)
{
    AnswerWithDescriptor(request, reply,
                         [&request](const ParameterDescriptor& descriptor, auto& response)
                         {
                             // The unit is removed first, so a client can send back text that
                             // still shows it.
                             descriptor
                                 .ConvertTextToValue(StripUnit(request.text(), descriptor.GetUnitText()))
                                 .ToMessageValue(response.mutable_value());
                         });
}

void ParameterDescriptorServiceImpl::IsAssociatedLeafObject(const IsAssociatedLeafObjectRequest& request,
                                                            rpcz::reply<IsAssociatedLeafObjectResponse> reply)
{
    IsAssociatedLeafObjectResponse response;
    try
    {
        // The one rpc that also names an object: the registry between the
        // two, in the order every service keeps.
        boost::unique_lock<RecursiveMutex> deletion(Program::sBackgroundDeletionMutex);
        // Keeps the object found below in the registry while it is used, in addition to the
        // descriptor held by the next lock.
        MutexLock<Mutex> registry(ServerObject::sCurrentObjectsMutex);
        MutexLock<Mutex> lock(sRequestedDescriptorMutex);
        // Both lookups are made before either is judged, and one result covers both cases: the
        // client cannot tell whether the descriptor or the object was missing.
        const ParameterDescriptor* descriptor = GetDescriptorByID(request.value_descriptor_id());
        auto found = ServerObject::sCurrentObjects.find(request.object_id());
        if (descriptor == nullptr || found == ServerObject::sCurrentObjects.end())
            response.set_result(RESULT_NO_OBJECT);
        else
        {
            // Done before the question is asked, and only once both the descriptor and the object
            // are known to exist.
            found->second->EnablePublishingForObject();
            response.set_is_leaf(descriptor->IsAssociatedLeafObject(found->second));
        }
    }
    catch (...)
    {
        response.set_result(RESULT_GENERIC_FAILURE);
    }
    reply.send(response);
}

void ParameterDescriptorServiceImpl::GetModulationSourceObject(
    const GetModulationSourceObjectRequest& request, rpcz::reply<GetModulationSourceObjectResponse> reply)
{
    AnswerWithDescriptor(request, reply,
                         [&request](const ParameterDescriptor& descriptor, auto& response)
                         {
                             // A missing source is no error: the object identifier stays unset and
                             // no result is set, whereas an unknown descriptor gives
                             // RESULT_NO_OBJECT.
                             if (const Object* source =
                                     descriptor.GetModulationSourceObject(request.source_id()))
                                 response.set_object_id(source->GetObjectID().GetValue());
                         });
}

void ParameterDescriptorServiceImpl::GetValueGroup(const GetValueGroupRequest& request,
                                                   rpcz::reply<GetValueGroupResponse> reply)
{
    // Asks for the group of one value directly, which also serves lists too long for the digest.
    AnswerWithDescriptor(
        request, reply,
        [&request](const ParameterDescriptor& descriptor, auto& response)
        { response.set_value_group(descriptor.GetValueGroupForParameterValue(ValueOf(request.value()))); });
}

void ParameterDescriptorServiceImpl::ConvertValueToStorage(const ConvertValueToStorageRequest& request,
                                                           rpcz::reply<ConvertValueToStorageResponse> reply)
{
    AnswerWithDescriptor(request, reply,
                         [&request](const ParameterDescriptor& descriptor, auto& response) {
                             // The descriptor does the conversion; ConvertValueFromStorage below
                             // is the same call in the opposite direction.
                             descriptor.ConvertValueToStorage(ValueOf(request.value()))
                                 .ToMessageValue(response.mutable_value());
                         });
}

void ParameterDescriptorServiceImpl::ConvertValueFromStorage(
    const ConvertValueFromStorageRequest& request, rpcz::reply<ConvertValueFromStorageResponse> reply)
{
    AnswerWithDescriptor(request, reply,
                         [&request](const ParameterDescriptor& descriptor, auto& response) {
                             // The temporary returned by the conversion lives to the end of the
                             // statement, long enough to be written into the response.
                             descriptor.ConvertValueFromStorage(ValueOf(request.value()))
                                 .ToMessageValue(response.mutable_value());
                         });
}

} // namespace Quorvane
