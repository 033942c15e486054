#pragma once

#include <cstdint>

namespace Quorvane
{
class Object;

// The signal flow of one performance: sounding track data and buses as
// vertices, routings as edges. Fixed arrays: it is built on the sub-rate
// thread on every dirty tick and thrown away.
class MixerSignalGraph
{
  public:
    static constexpr int kMaxVertices = 96;
    static constexpr int kMaxEdges = 512;

    enum VertexType : int32_t
    {
        VertexSoundingTrackData = 1,
        VertexBus = 2,
    };
    struct VertexProperties
    {
        int32_t type;
        int32_t id; // the mixer channel, or the physical bus
    };
    struct Edge
    {
        int16_t from;
        int16_t to;
        const Object* object; // the selector whose routing made it
    };

    // The vertex index, -1 when full.
    int AddVertex(VertexProperties properties);
    // False when full or a vertex is unknown.
    bool AddEdge(int from, int to, const Object* object);

    int GetNumVertices() const { return mNumVertices; }
    const VertexProperties& GetVertex(int index) const { return mVertices[index]; }
    int GetNumEdges() const { return mNumEdges; }
    const Edge& GetEdge(int index) const { return mEdges[index]; }
    // Outgoing edges of a vertex, in insertion order.
    int GetNumOutEdges(int vertex) const { return mNumOut[vertex]; }
    int GetOutEdge(int vertex, int i) const;

    // -1 when the channel or bus has no vertex.
    int FindChannelVertex(int channel) const;
    int FindBusVertex(int bus) const;

  private:
    VertexProperties mVertices[kMaxVertices] = {};
    int mNumVertices = 0;
    Edge mEdges[kMaxEdges] = {};
    int mNumEdges = 0;
    int16_t mNumOut[kMaxVertices] = {};
    int16_t mChannelMap[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int16_t mBusMap[4] = {-1, -1, -1, -1};
};

// A depth-first ordering of the graph: sounding data in mixing order (each
// before all it feeds), and the edges that close a loop.
class MixerSignalSorter
{
  public:
    explicit MixerSignalSorter(const MixerSignalGraph& graph);

    int GetNumOrdered() const { return mNumOrdered; }
    // A vertex index of type 1.
    int GetOrdered(int i) const { return mOrder[MixerSignalGraph::kMaxVertices - mNumOrdered + i]; }
    int GetNumFeedbackEdges() const { return mNumFeedback; }
    int GetFeedbackEdge(int i) const { return mFeedback[i]; }

  private:
    // Filled from the back: finishing order reversed.
    int16_t mOrder[MixerSignalGraph::kMaxVertices] = {};
    int mNumOrdered = 0;
    int16_t mFeedback[MixerSignalGraph::kMaxEdges] = {};
    int mNumFeedback = 0;
};

// Where the notice of routings that close a loop goes (the object server
// publishes it to its clients).
class PerformanceMixerFeedbackPublisher
{
  public:
    virtual ~PerformanceMixerFeedbackPublisher() = default;
    virtual void PublishPerformanceMixerFeedback(const int64_t* objectIds, int count) = 0;

    static void SetInstance(PerformanceMixerFeedbackPublisher* publisher);
    static PerformanceMixerFeedbackPublisher* GetInstance();
};
} // namespace Quorvane
