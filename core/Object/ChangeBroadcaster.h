#pragma once

#include <algorithm>
#include <vector>

namespace Quorvane
{

class ChangeBroadcaster;

class ChangeListener
{
  public:
    virtual ~ChangeListener() = default;
    virtual void ChangeListenerCallback(ChangeBroadcaster* source) = 0;
};

// A plain list of change listeners, not owned and not told when the
// broadcaster goes away. Not locked: owners use it from one thread at a time.
class ChangeBroadcaster
{
  public:
    virtual ~ChangeBroadcaster() = default;

    void AddChangeListener(ChangeListener* listener)
    {
        if (listener != nullptr && !HasChangeListener(listener))
            mChangeListeners.push_back(listener);
    }

    void RemoveChangeListener(ChangeListener* listener)
    {
        mChangeListeners.erase(std::remove(mChangeListeners.begin(), mChangeListeners.end(), listener),
                               mChangeListeners.end());
    }

    bool HasChangeListener(ChangeListener* listener) const
    {
        return std::find(mChangeListeners.begin(), mChangeListeners.end(), listener) !=
               mChangeListeners.end();
    }

    int GetNumChangeListeners() const { return static_cast<int>(mChangeListeners.size()); }

    // The count is read again after every call: a listener may add or remove
    // listeners while it is called.
    void SendChangeMessage()
    {
        for (std::size_t i = 0; i < mChangeListeners.size(); ++i)
            mChangeListeners[i]->ChangeListenerCallback(this);
    }

  private:
    std::vector<ChangeListener*> mChangeListeners;
};

} // namespace Quorvane
