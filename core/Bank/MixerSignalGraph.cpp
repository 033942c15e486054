#include "Bank/MixerSignalGraph.h"

#include <atomic>

namespace Quorvane
{
namespace
{
std::atomic<PerformanceMixerFeedbackPublisher*> gFeedbackPublisher{nullptr};
} // namespace

void PerformanceMixerFeedbackPublisher::SetInstance(PerformanceMixerFeedbackPublisher* publisher)
{
    gFeedbackPublisher.store(publisher);
}

PerformanceMixerFeedbackPublisher* PerformanceMixerFeedbackPublisher::GetInstance()
{
    return gFeedbackPublisher.load();
}

int MixerSignalGraph::AddVertex(VertexProperties properties)
{
    if (mNumVertices == kMaxVertices)
        return -1;
    const int index = mNumVertices++;
    mVertices[index] = properties;
    if (properties.type == VertexSoundingTrackData && properties.id >= 0 && properties.id < 16)
        mChannelMap[properties.id] = static_cast<int16_t>(index);
    else if (properties.type == VertexBus && properties.id >= 0 && properties.id < 4)
        mBusMap[properties.id] = static_cast<int16_t>(index);
    return index;
}

bool MixerSignalGraph::AddEdge(int from, int to, const Object* object)
{
    if (from < 0 || from >= mNumVertices || to < 0 || to >= mNumVertices || mNumEdges == kMaxEdges)
        return false;
    mEdges[mNumEdges++] = {static_cast<int16_t>(from), static_cast<int16_t>(to), object};
    ++mNumOut[from];
    return true;
}

int MixerSignalGraph::GetOutEdge(int vertex, int i) const
{
    // Edges are few: a scan keeps the graph to plain arrays.
    int seen = 0;
    for (int e = 0; e < mNumEdges; ++e)
        if (mEdges[e].from == vertex && seen++ == i)
            return e;
    return -1;
}

int MixerSignalGraph::FindChannelVertex(int channel) const
{
    return channel >= 0 && channel < 16 ? mChannelMap[channel] : -1;
}

int MixerSignalGraph::FindBusVertex(int bus) const
{
    return bus >= 0 && bus < 4 ? mBusMap[bus] : -1;
}

MixerSignalSorter::MixerSignalSorter(const MixerSignalGraph& graph)
{
    enum : uint8_t
    {
        Unvisited,
        OnPath,
        Finished
    };
    constexpr int kMax = MixerSignalGraph::kMaxVertices;
    uint8_t state[kMax] = {};
    int16_t stack[kMax];
    int16_t nextEdge[kMax];
    for (int root = 0; root < graph.GetNumVertices(); ++root)
    {
        if (state[root] != Unvisited)
            continue;
        int depth = 0;
        stack[depth] = static_cast<int16_t>(root);
        nextEdge[depth] = 0;
        state[root] = OnPath;
        while (depth >= 0)
        {
            const int v = stack[depth];
            if (nextEdge[depth] < graph.GetNumOutEdges(v))
            {
                const int e = graph.GetOutEdge(v, nextEdge[depth]++);
                const int to = graph.GetEdge(e).to;
                if (state[to] == Unvisited)
                {
                    state[to] = OnPath;
                    ++depth;
                    stack[depth] = static_cast<int16_t>(to);
                    nextEdge[depth] = 0;
                }
                else if (state[to] == OnPath && mNumFeedback < MixerSignalGraph::kMaxEdges)
                {
                    mFeedback[mNumFeedback++] = static_cast<int16_t>(e);
                }
                continue;
            }
            state[v] = Finished;
            if (graph.GetVertex(v).type == MixerSignalGraph::VertexSoundingTrackData)
            {
                ++mNumOrdered;
                mOrder[kMax - mNumOrdered] = static_cast<int16_t>(v);
            }
            --depth;
        }
    }
}
} // namespace Quorvane
