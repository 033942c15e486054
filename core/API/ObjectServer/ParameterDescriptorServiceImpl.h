#pragma once

#include "API/Message/ParameterDescriptorMessages.rpcz.h"
#include "Util/Mutex.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

namespace Quorvane
{
class ParameterDescriptor;

// The parameter-descriptor service: clients read descriptors they were
// given identifiers of, and convert and check values through them. It keeps
// the set of descriptors handed out to clients, which is what makes a descriptor identifier valid.
// Identifiers are serial 64-bit numbers, never given twice in a run, so an identifier of a destroyed
// descriptor names none even at a reused address.
class ParameterDescriptorServiceImpl : public TavuProtocolMessage::ParameterDescriptorService
{
  public:
    // Past this many integers a string list's digest carries no texts,
    // groups or valid values: the client asks per value instead.
    static constexpr int64_t kMaxDigestListValues = 4096;

    void GetDigest(const TavuProtocolMessage::GetParameterDescriptorDigestRequest& request,
                   rpcz::reply<TavuProtocolMessage::GetParameterDescriptorDigestResponse> reply) override;
    void GetMultipleDigests(
        const TavuProtocolMessage::GetParameterDescriptorMultipleDigestsRequest& request,
        rpcz::reply<TavuProtocolMessage::GetParameterDescriptorMultipleDigestsResponse> reply) override;
    void IsValidValue(const TavuProtocolMessage::IsValidValueRequest& request,
                      rpcz::reply<TavuProtocolMessage::IsValidValueResponse> reply) override;
    void ClipValue(const TavuProtocolMessage::ClipValueRequest& request,
                   rpcz::reply<TavuProtocolMessage::ClipValueResponse> reply) override;
    void ConvertValueToText(const TavuProtocolMessage::ConvertValueToTextRequest& request,
                            rpcz::reply<TavuProtocolMessage::ConvertValueToTextResponse> reply) override;
    void ConvertTextToValue(const TavuProtocolMessage::ConvertTextToValueRequest& request,
                            rpcz::reply<TavuProtocolMessage::ConvertTextToValueResponse> reply) override;
    void
    IsAssociatedLeafObject(const TavuProtocolMessage::IsAssociatedLeafObjectRequest& request,
                           rpcz::reply<TavuProtocolMessage::IsAssociatedLeafObjectResponse> reply) override;
    void GetModulationSourceObject(
        const TavuProtocolMessage::GetModulationSourceObjectRequest& request,
        rpcz::reply<TavuProtocolMessage::GetModulationSourceObjectResponse> reply) override;
    void GetValueGroup(const TavuProtocolMessage::GetValueGroupRequest& request,
                       rpcz::reply<TavuProtocolMessage::GetValueGroupResponse> reply) override;
    void
    ConvertValueToStorage(const TavuProtocolMessage::ConvertValueToStorageRequest& request,
                          rpcz::reply<TavuProtocolMessage::ConvertValueToStorageResponse> reply) override;
    void
    ConvertValueFromStorage(const TavuProtocolMessage::ConvertValueFromStorageRequest& request,
                            rpcz::reply<TavuProtocolMessage::ConvertValueFromStorageResponse> reply) override;

    static void PrepareDigest(const ParameterDescriptor* descriptor,
                              TavuProtocolMessage::GetParameterDescriptorDigestResponse& response);
    // The text a descriptor's converter is given: trimmed, and cut where
    // the unit begins (in any letter case).
    static std::string StripUnit(const std::string& text, const std::string& unit);

    // Enters the descriptor (once) and answers its identifier; 0 for null.
    static int64_t RequestDescriptorID(const ParameterDescriptor* descriptor);
    // Its identifier when handed out, else 0.
    static int64_t GetRequestedDescriptorID(const ParameterDescriptor* descriptor);
    static void ReleaseDescriptorID(const ParameterDescriptor* descriptor);
    // Caller holds sRequestedDescriptorMutex.
    static const ParameterDescriptor* GetDescriptorByID(int64_t id);

    // Never destroyed: descriptors that are statics leave the set at exit.
    static Mutex& sRequestedDescriptorMutex;

  private:
    static std::map<const ParameterDescriptor*, int64_t>& sRequestedDescriptors;
    static std::unordered_map<int64_t, const ParameterDescriptor*>& sDescriptorsByID;
    static int64_t sNextDescriptorID;
};
} // namespace Quorvane
